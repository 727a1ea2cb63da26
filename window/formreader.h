#pragma once

#include <QByteArray>
#include <QString>

class TForm;

// Builds the form's components from a form description and sets the
// properties of the form and of each component; binds the form's fields to
// the components of the same name and the event properties to the form's
// handlers of the given names. Any mistake in the description raises
// Exception naming the description, the object and the property.
//
// The description is JSON:
//   {"name": "Form1", "class": "TForm1", "properties": {...},
//    "components": [{"name": "Button1", "class": "TButton", "properties": {...}}, ...]}
// A property's value is a number, a string (text, an enumeration's value or a
// handler's name), a boolean, or an object holding the properties of a
// sub-object such as Font. Properties are set in the order the class
// declares them, so events are bound after the values they react to.
void ReadFormDescription(TForm& form, const QByteArray& json, const QString& sourceName);

// Reads the form description compiled in as the resource
// ":/forms/<class name>.json". The application calls it right after the form
// is constructed: in C++ a base constructor cannot yet see the fields and
// handlers of the class being built.
void ReadFormDescription(TForm& form);
