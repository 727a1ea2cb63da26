// Reading a form description: a correct one builds and binds everything; a
// mistake is refused with a message naming the object and the property.
#include <QPushButton>

#include "window/formreader.h"
#include "window/qtext.h"
#include "window_test.h"

namespace {

// Feeds small JSON descriptions to ReadFormDescription for a probe form with a single field,
// Button1. One test reads a correct description and clicks the button it built; the other goes
// through a table of descriptions with one mistake each and compares the exception's whole text,
// so a changed wording has to be changed in the table too. Description and ButtonWith assemble the
// JSON, so that a row shows little more than its mistake.
const char* const kButton =
    R"({"name": "Button1", "class": "TButton",
        "properties": {"Left": 5, "Top": 6, "Width": 70, "Height": 20, "Caption": "按", "OnClick": "Button1Click"}})";

// Puts the component list, which may be empty, into a form object. A formClass other than the
// default makes a description that does not belong to the probe form.
QByteArray Description(const QString& components, const QString& formClass = "TProbeForm")
{
    // Both values go in with a single arg call, so a percent sign inside the components is not
    // taken for a placeholder.
    return QString(R"({"name": "Probe", "class": "%1", "properties": {"Caption": "Probe"}, "components": [%2]})")
        .arg(formClass, components)
        .toUtf8();
}

QString ButtonWith(const QString& properties)
{
    return QString(R"({"name": "Button1", "class": "TButton", "properties": {%1}})").arg(properties);
}

} // namespace

class FormReaderTest : public QObject {
    Q_OBJECT

private slots:
    void correctDescriptionBuildsFieldsAndBindsHandlers()
    {
        TProbeForm form(Application);
        ReadFormDescription(form, Description(kButton), "probe");
        QCOMPARE(form.GetCaption(), QString("Probe"));
        QVERIFY(form.Button1);
        QCOMPARE(form.Button1->GetCaption(), QString("按"));
        QCOMPARE(form.Button1->GetWidget()->geometry(), QRect(5, 6, 70, 20));
        // The click goes straight to the widget, so the form need not be shown. It is counted only
        // if OnClick was bound to the handler.
        QTest::mouseClick(form.Button1->GetWidget(), Qt::LeftButton);
        QCOMPARE(form.clicks, 1);
    }

    void mistakeIsRefusedNamingObjectAndProperty_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown class") << Description(R"({"name": "Button1", "class": "TButon"})")
                                       << "probe: Button1 class: unknown class TButon";
        QTest::newRow("unknown property") << Description(ButtonWith(R"("Colour": 1)"))
                                          << "probe: Button1.Colour: TButton has no such property";
        // The message quotes the value as it stands in the JSON, so a string keeps its quotation
        // marks.
        QTest::newRow("text for a number") << Description(ButtonWith(R"("Left": "24px")"))
                                           << R"(probe: Button1.Left: "24px" is not an integer)";
        QTest::newRow("fraction for a number") << Description(ButtonWith(R"("Top": 1.5)"))
                                               << "probe: Button1.Top: 1.5 is not an integer";
        QTest::newRow("number for a text") << Description(ButtonWith(R"("Caption": 7)"))
                                           << "probe: Button1.Caption: 7 is not a string";
        // For a nested object the path grows by one name: Button1, Font, Color.
        QTest::newRow("unknown colour") << Description(ButtonWith(R"("Font": {"Color": "clPink"})"))
                                        << R"(probe: Button1.Font.Color: "clPink" is not one of clBtnFace, clWindowText, clWindow)";
        QTest::newRow("unknown font property") << Description(ButtonWith(R"("Font": {"Size": 8})"))
                                               << "probe: Button1.Font.Size: TFont has no such property";
        QTest::newRow("missing handler") << Description(ButtonWith(R"("OnClick": "Button1Clik")"))
                                         << "probe: Button1.OnClick: TProbeForm has no handler Button1Clik(TComponent* Sender)";
        // The message has to name Color and not the two properties beside it.
        QTest::newRow("form property on a control") << Description(ButtonWith(R"("TabOrder": 1, "Caption": "x", "Color": "clWindow")"))
                                                    << "probe: Button1.Color: TButton has no such property";
        // TLabel is a known class, so this is refused only because the form's field has another
        // type.
        QTest::newRow("field of another class") << Description(R"({"name": "Button1", "class": "TLabel"})")
                                                << "probe: Button1: is a TLabel, but the field TProbeForm::Button1 is not";
        // The check in the other direction: with no components at all, the field Button1 would
        // stay without its object, and the message names the form as the place.
        QTest::newRow("field without object") << Description("")
                                              << "probe: Probe.Button1: the field of TProbeForm has no object of that name in the description";
        // Each of the two objects is correct by itself; only the repeated name is refused.
        QTest::newRow("same name twice") << Description(QString(kButton) + "," + kButton)
                                         << "probe: Button1: a second object of that name";
        QTest::newRow("another form's description") << Description(kButton, "TForm1")
                                                    << "probe: Probe: class TForm1 is not the form's class TProbeForm";
        // Button1 is a field of the form, yet as a key among the properties it is refused like an
        // unknown name.
        QTest::newRow("field set as a form property")
            << QByteArray(R"({"name": "Probe", "class": "TProbeForm", "properties": {"Button1": {}}, "components": []})")
            << "probe: Probe.Button1: TProbeForm has no such property";
        // The message calls the object "form" and not Probe, although its name is given.
        QTest::newRow("misspelt key") << QByteArray(R"({"name": "Probe", "class": "TProbeForm", "properties": {}, "component": []})")
                                      << R"(probe: form: unknown key "component"; an object has name, class, properties, components)";
        // The text breaks off after its 17 bytes, so the offset reported is its end.
        QTest::newRow("not JSON") << QByteArray(R"({"name": "Probe",)")
                                  << "probe: JSON: unterminated object at offset 17";
    }

    void mistakeIsRefusedNamingObjectAndProperty()
    {
        QFETCH(QByteArray, description);
        QFETCH(QString, message);
        // Each row gets a form of its own, so nothing a refused description has already built
        // reaches the next row.
        TProbeForm form(Application);
        try {
            ReadFormDescription(form, description, "probe");
            // QFAIL records the failure and returns, so the handler below does not catch it.
            QFAIL("the description was accepted");
        } catch (const Exception& e) {
            QCOMPARE(ToQString(e.Message()), message);
        }
    }
};

WINDOW_TEST_MAIN(FormReaderTest)
#include "form_reader_test.moc"
