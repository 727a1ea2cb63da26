/*
 * Builds a form's contents from a JSON description, using Qt's meta-object data to find
 * properties, handlers and fields by name. The root object is checked first, then the form's own
 * properties are set, then each component is created, given its properties and stored in the
 * form's field of the same name. Once the fields have been checked, the form's Loaded is called.
 * Reading stops with an Exception at the first fault, and whatever was set or created before it
 * stays in the form.
 */
#include "window/formreader.h"

#include <cmath>
#include <limits>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QVariant>

#include "core/exception.h"
#include "core/translate.h"
#include "window/controls.h"
#include "window/dialogs.h"
#include "window/forms.h"
#include "window/image.h"
#include "window/qtext.h"

namespace {

using Factory = TComponent* (*)(TComponent* owner);

// Gives each constructor the same plain function type, so that the table in FindClass can hold
// them side by side.
template <class Class>
TComponent* Make(TComponent* owner)
{
    return new Class(owner);
}

// The classes a form description may create.
Factory FindClass(const QString& name)
{
    static const std::pair<const char*, Factory> classes[] = {
        {"TImage", Make<TImage>}, {"TButton", Make<TButton>}, {"TScrollBar", Make<TScrollBar>},
        {"TEdit", Make<TEdit>},   {"TLabel", Make<TLabel>},   {"TOpenPictureDialog", Make<TOpenPictureDialog>},
    };
    for (const auto& [className, factory] : classes)
        if (name == className)
            return factory;
    return nullptr;
}

// The value as JSON text for a message. A document can hold only an array or an object at its top,
// so the value is wrapped in an array and the brackets are cut off again: 5 becomes [5], then 5.
std::string Shown(const QJsonValue& value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2).toStdString();
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Carries the form and the source's name through one reading. The methods hand down a growing
// place such as name.property, so that a fault deep inside a nested object still tells where it
// is.
class Reader {
public:
    Reader(TForm& form, const QString& source) : form_(form), source_(source) {}

    void Read(const QByteArray& json);

private:
    // where is the place in the description, by its keys and names; what is the fault.
    [[noreturn]] void Fail(const QString& where, const std::string& what) const
    {
        throw Exception(AnsiString(Utf8(source_) + ": " + Utf8(where) + ": " + what));
    }

    QJsonObject Object(const QJsonValue& value, const QString& where) const;
    QString Text(const QJsonValue& value, const QString& where) const;
    void CheckKeys(const QJsonObject& object, const QStringList& allowed, const QString& where) const;
    // propertyEnd is exclusive: properties from that index on are refused as if they did not
    // exist.
    void SetProperties(QObject& target, const QJsonObject& properties, const QString& where, int propertyEnd);
    void SetProperty(QObject& target, const QMetaProperty& property, const QJsonValue& value, const QString& where);
    QVariant PlainValue(const QMetaProperty& property, const QJsonValue& value, const QString& where) const;
    int FindHandler(const QString& name, const QString& where) const;
    void ReadComponent(const QJsonValue& value, const QString& where);
    void BindField(TComponent& component, const QString& name);
    void CheckFields() const;

    TForm& form_;
    QString source_;
};

QJsonObject Reader::Object(const QJsonValue& value, const QString& where) const
{
    if (!value.isObject())
        Fail(where, Format(_("expected an object, found %s"), Shown(value).c_str()));
    return value.toObject();
}

// A missing key arrives as an undefined value, which is no string, so this check also makes the
// key required.
QString Reader::Text(const QJsonValue& value, const QString& where) const
{
    if (!value.isString() || value.toString().isEmpty())
        Fail(where, Format(_("expected a non-empty string, found %s"), Shown(value).c_str()));
    return value.toString();
}

// Without this check a misspelt optional key, such as a component's "properties", would pass as
// absent and its settings would be dropped silently.
void Reader::CheckKeys(const QJsonObject& object, const QStringList& allowed, const QString& where) const
{
    for (const QString& key : object.keys())
        if (!allowed.contains(key))
            Fail(where, Format(_("unknown key \"%s\"; an object has %s"), Utf8(key).c_str(),
                               Utf8(allowed.join(", ")).c_str()));
}

void Reader::Read(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Fail("JSON", Format(_("%s at offset %d"), Utf8(error.errorString()).c_str(), error.offset));
    if (!document.isObject())
        Fail("form", _("the description is not a JSON object"));
    const QJsonObject root = document.object();
    CheckKeys(root, {"name", "class", "properties", "components"}, "form");
    const QString name = Text(root["name"], "form name");
    const QString className = Text(root["class"], name + " class");
    // metaObject() is virtual, so this compares with the form's actual class, not with TForm.
    if (className != form_.metaObject()->className())
        Fail(name, Format(_("class %s is not the form's class %s"), Utf8(className).c_str(),
                          form_.metaObject()->className()));
    form_.setObjectName(name);
    // The form's own properties; its component fields are filled from the components below.
    SetProperties(form_, Object(root["properties"], name + " properties"), name,
                  TForm::staticMetaObject.propertyCount());
    const QJsonValue components = root["components"];
    if (!components.isArray())
        Fail(name + " components", Format(_("expected an array, found %s"), Shown(components).c_str()));
    for (qsizetype i = 0; i < components.toArray().size(); ++i)
        ReadComponent(components.toArray()[i], QString("component %1").arg(i + 1));
    // Only after the last component can an empty field be told from one still to be filled.
    CheckFields();
    form_.Loaded();
}

// Creates one component with the form as its owner. Its place is "component 3" or the like until
// its name has been read; from then on messages use the name.
void Reader::ReadComponent(const QJsonValue& value, const QString& where)
{
    const QJsonObject object = Object(value, where);
    CheckKeys(object, {"name", "class", "properties"}, where);
    const QString name = Text(object["name"], where + " name");
    const QString className = Text(object["class"], name + " class");
    // Tested before the factory runs; a second component of the same name would take over the
    // field of the first in BindField.
    if (form_.findChild<TComponent*>(name, Qt::FindDirectChildrenOnly))
        Fail(name, _("a second object of that name"));
    const Factory factory = FindClass(className);
    if (!factory)
        Fail(name + " class", Format(_("unknown class %s"), Utf8(className).c_str()));
    TComponent* component = factory(&form_);
    component->setObjectName(name);
    if (auto* control = qobject_cast<TControl*>(component))
        control->SetParent(&form_);
    const QJsonValue properties = object["properties"];
    // Optional here, unlike the form's own "properties", where an absent key fails in Object.
    if (!properties.isUndefined())
        SetProperties(*component, Object(properties, name + " properties"), name,
                      component->metaObject()->propertyCount());
    BindField(*component, name);
}

// Works in two passes: every key is checked before any property is set, then the properties are
// set in the order the class declares them, base classes first. The order of keys in the
// description therefore has no effect.
void Reader::SetProperties(QObject& target, const QJsonObject& properties, const QString& where, int propertyEnd)
{
    const QMetaObject* meta = target.metaObject();
    // Skips what QObject itself declares, so objectName cannot be set as a property; names come
    // from the "name" key. An unknown key has index -1 and fails the same lower bound.
    const int propertyBegin = QObject::staticMetaObject.propertyCount();
    for (const QString& key : properties.keys()) {
        const int index = meta->indexOfProperty(key.toUtf8().constData());
        if (index < propertyBegin || index >= propertyEnd)
            Fail(where + "." + key, Format(_("%s has no such property"), meta->className()));
    }
    for (int i = propertyBegin; i < propertyEnd; ++i) {
        const QMetaProperty property = meta->property(i);
        const QJsonValue value = properties[property.name()];
        if (!value.isUndefined())
            SetProperty(target, property, value, where + "." + property.name());
    }
}

void Reader::SetProperty(QObject& target, const QMetaProperty& property, const QJsonValue& value, const QString& where)
{
    // A property that points to an object is not replaced: the object it already points to is
    // read, and the nested JSON object sets that one's properties, to any depth. The target must
    // have made this part beforehand.
    if (property.metaType().flags() & QMetaType::PointerToQObject) {
        QObject* part = property.read(&target).value<QObject*>();
        SetProperties(*part, Object(value, where), where, part->metaObject()->propertyCount());
        return;
    }
    QVariant variant;
    // An event's value is the name of a method of the form, whichever component the event belongs
    // to.
    if (property.metaType() == QMetaType::fromType<TNotifyEvent>())
        variant = QVariant::fromValue(TNotifyEvent(&form_, FindHandler(Text(value, where), where)));
    else
        variant = PlainValue(property, value, where);
    if (!property.write(&target, variant))
        Fail(where, Format(_("cannot take the value %s"), Shown(value).c_str()));
}

// Converts by the property's declared type and insists on the matching JSON type, so "5" is
// refused for an int and 1 for a bool.
QVariant Reader::PlainValue(const QMetaProperty& property, const QJsonValue& value, const QString& where) const
{
    const QMetaType type = property.metaType();
    if (property.isEnumType()) {
        const QMetaEnum enumeration = property.enumerator();
        bool known = false;
        // A value that is no string gives an empty key here and is refused below.
        const int number = enumeration.keyToValue(value.toString().toUtf8().constData(), &known);
        if (!value.isString() || !known) {
            QStringList keys;
            for (int i = 0; i < enumeration.keyCount(); ++i)
                keys << enumeration.key(i);
            Fail(where, Format(_("%s is not one of %s"), Shown(value).c_str(), Utf8(keys.join(", ")).c_str()));
        }
        return number;
    }
    if (type == QMetaType::fromType<int>()) {
        const double number = value.toDouble();
        // JSON numbers are doubles: 2.0 passes, 2.5 does not. The range is symmetric, so
        // -2147483647 passes and -2147483648 is refused. The test must precede the cast, which is
        // undefined for a double outside int's range.
        if (!value.isDouble() || number != std::floor(number) || std::abs(number) > std::numeric_limits<int>::max())
            Fail(where, Format(_("%s is not an integer"), Shown(value).c_str()));
        return static_cast<int>(number);
    }
    if (type == QMetaType::fromType<bool>()) {
        if (!value.isBool())
            Fail(where, Format(_("%s is not true or false"), Shown(value).c_str()));
        return value.toBool();
    }
    if (type == QMetaType::fromType<QString>() || type == QMetaType::fromType<AnsiString>()) {
        if (!value.isString())
            Fail(where, Format(_("%s is not a string"), Shown(value).c_str()));
        return type == QMetaType::fromType<QString>() ? QVariant(value.toString())
                                                      : QVariant::fromValue(ToAnsiString(value.toString()));
    }
    Fail(where, _("cannot be set from a form description"));
}

// Returns the method's index counted across the whole class hierarchy, the numbering that
// qt_metacall expects when TNotifyEvent calls it.
int Reader::FindHandler(const QString& name, const QString& where) const
{
    const QMetaObject* meta = form_.metaObject();
    const QByteArray signature = QMetaObject::normalizedSignature((name + "(TComponent*)").toUtf8().constData());
    const int index = meta->indexOfMethod(signature.constData());
    // Signals share the method table with slots, so a signal of fitting signature would be found
    // too.
    if (index < 0 || meta->method(index).methodType() == QMetaMethod::Signal)
        Fail(where, Format(_("%s has no handler %s(TComponent* Sender)"), meta->className(), Utf8(name).c_str()));
    return index;
}

void Reader::BindField(TComponent& component, const QString& name)
{
    const QMetaObject* meta = form_.metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    // Also covers a name without any property, whose index is -1, and one that matches a property
    // of TForm or its bases, which is no field.
    if (index < TForm::staticMetaObject.propertyCount())
        return; // a component without a field of its own
    const QMetaProperty field = meta->property(index);
    const QMetaObject* fieldClass = field.metaType().metaObject();
    // The field's class may be a base of the component's class. A property that is no object
    // pointer has no meta-object and fails here.
    if (!fieldClass || !component.metaObject()->inherits(fieldClass))
        Fail(name, Format(_("is a %s, but the field %s::%s is not"), component.metaObject()->className(),
                          meta->className(), Utf8(name).c_str()));
    if (!field.write(&form_, QVariant::fromValue(static_cast<QObject*>(&component))))
        Fail(name, Format(_("cannot be stored in the field %s::%s"), meta->className(), Utf8(name).c_str()));
}

// A field left empty would fail only when a handler first uses it.
void Reader::CheckFields() const
{
    const QMetaObject* meta = form_.metaObject();
    // Starts behind TForm's own properties, so only those added by classes derived from it count
    // as fields.
    for (int i = TForm::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty field = meta->property(i);
        if ((field.metaType().flags() & QMetaType::PointerToQObject) && !field.read(&form_).value<QObject*>())
            Fail(QString("%1.%2").arg(form_.objectName(), field.name()),
                 Format(_("the field of %s has no object of that name in the description"), meta->className()));
    }
}

} // namespace

void ReadFormDescription(TForm& form, const QByteArray& json, const QString& sourceName)
{
    Reader(form, sourceName).Read(json);
}

// Looks for the description in the program's resources under the form's class name: a class TMain
// reads :/forms/TMain.json. Called from TForm's own constructor, it would see TForm as the class,
// since the derived part does not exist yet.
void ReadFormDescription(TForm& form)
{
    const char* className = form.metaObject()->className();
    const QString name = QString(":/forms/%1.json").arg(className);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(AnsiString(Format(_("%s: the form description %s is missing"), className, Utf8(name).c_str())));
    ReadFormDescription(form, file.readAll(), name);
}
