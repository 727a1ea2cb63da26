#include "app/openfile.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>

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

void OpenSoon(TForm1& form, const QByteArray& file)
{
    const AnsiString name(file.toStdString());
    QTimer::singleShot(0, &form, [&form, name] {
        CallHandler([&] { form.Image1->GetPicture()->LoadFromFile(name); });
    });
}

namespace {

// The bytes of the first local file a list of URLs (text/uri-list) names: its
// path percent-decoded as bytes, which QUrl would decode as UTF-8.
std::optional<QByteArray> FirstLocalFile(const QByteArray& list)
{
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray url = line.trimmed();
        if (url.isEmpty() || url.startsWith('#'))
            continue;
        if (!QUrl::fromEncoded(url).isLocalFile())
            return {};
        const qsizetype path = url.indexOf('/', qsizetype(sizeof "file://") - 1);
        if (path < 0)
            return {};
        return QByteArray::fromPercentEncoding(url.mid(path));
    }
    return {};
}

bool IsFolder(const QByteArray& name)
{
    struct stat status;
    return ::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::optional<QByteArray> DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const std::optional<QByteArray> file = FirstLocalFile(data->data("text/uri-list"));
    if (!file || IsFolder(*file))
        return {};
    return file;
}

void AcceptDroppedFiles(TForm1& form)
{
    QWidget* window = form.GetWindow();
    window->setAcceptDrops(true);
    window->installEventFilter(new FileDrop(form, window));
}
