#include "app/openfile.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "app/Unit1.h"
#include "window/events.h"

namespace {

// Takes the drags and the drop meant for the form's window. A file is only
// ever copied, never moved: a drag source that moves deletes its file.
class FileDrop : public QObject {
public:
    FileDrop(TForm1& form, QObject* window) : QObject(window), form_(form) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            Answer(*static_cast<QDropEvent*>(event));
            return true;
        case QEvent::Drop:
            if (Answer(*static_cast<QDropEvent*>(event)))
                OpenSoon(form_, *DroppedFile(static_cast<QDropEvent*>(event)->mimeData()));
            return true;
        default:
            return false;
        }
    }

private:
    static bool Answer(QDropEvent& event)
    {
        const bool taken = (event.possibleActions() & Qt::CopyAction) && DroppedFile(event.mimeData());
        if (taken) {
            event.setDropAction(Qt::CopyAction);
            event.accept();
        } else {
            event.ignore();
        }
        return taken;
    }

    TForm1& form_;
};

} // namespace

void OpenSoon(TForm1& form, const QString& file)
{
    // The name as the file dialog gives it: the file system's bytes.
    const AnsiString name(QFile::encodeName(file).toStdString());
    QTimer::singleShot(0, &form, [&form, name] {
        CallHandler([&] { form.Image1->GetPicture()->LoadFromFile(name); });
    });
}

std::optional<QString> DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return {};
    const QString file = urls.constFirst().toLocalFile();
    if (QFileInfo(file).isDir())
        return {};
    return file;
}

void AcceptDroppedFiles(TForm1& form)
{
    QWidget* window = form.GetWindow();
    window->setAcceptDrops(true);
    window->installEventFilter(new FileDrop(form, window));
}
