#include "window/messagebox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QSpacerItem>

#include "window/onscreen.h"

namespace {

// The room a title bar takes beside its title: the window's icon and its
// buttons, with the window manager's margins. Some window managers draw
// minimise and maximise buttons on every dialog whatever it asks for
// (openbox: minimise, and maximise greyed), so room for three buttons.
constexpr int kTitleBarRoom = 128;

// Qt's box breaks its text between words, and only where no word fits
// anywhere in one; a path is one word, so it may break after each slash.
QString BreakablePaths(QString text)
{
    return text.replace('/', QStringLiteral("/\u200B"));
}

// Qt's box leaves room for a short title beside its buttons only; the row
// of the box's buttons is made as wide as the whole title bar needs.
void ShowTitleWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* buttons = box.findChild<QDialogButtonBox*>();
    const int index = grid && buttons ? grid->indexOf(buttons) : -1;
    if (index < 0)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    const QMargins margins = grid->contentsMargins();
    const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarRoom - margins.left() -
                      margins.right();
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), row, column, rows, columns);
}

// Qt places a box by its own guess of the frame a window manager draws, which
// may be a title bar's height off; this one is placed over the main window
// once the frame is known, as the program's dialogs are.
class ApplicationBox : public OnScreen<QMessageBox> {
public:
    using OnScreen<QMessageBox>::OnScreen;

protected:
    // Qt's box has sized itself within the screen as it was shown.
    QSize Fitted(QSize) override { return size(); }
};

} // namespace

QString ApplicationTitle()
{
    return QApplication::applicationName();
}

namespace {

// Shows the box until the user answers it, and gives the button that answered.
QMessageBox::StandardButton RunApplicationBox(QMessageBox::Icon icon, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    ApplicationBox box(icon, ApplicationTitle(), BreakablePaths(text), buttons, MainWindow());
    // File names and messages are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    ShowTitleWhole(box);
    box.exec();
    return box.standardButton(box.clickedButton());
}

} // namespace

void ShowApplicationBox(QMessageBox::Icon icon, const QString& text)
{
    RunApplicationBox(icon, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskApplicationQuestion(const QString& text)
{
    return RunApplicationBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}
