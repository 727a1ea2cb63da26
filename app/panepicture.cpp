/*
 * Gives the picture a loader that runs its decode step through WaitForLoad.
 */
#include "app/panepicture.h"

#include <QPointer>
#include <QWidget>

#include "window/qtext.h"

void LoadOnWorker(TPicture& picture, QWidget* pane, const LoadSignDelays& delays)
{
    // The loader outlasts this call and perhaps pane too, whose QPointer then reads null.
    picture.SetLoader([pane = QPointer<QWidget>(pane), delays](const AnsiString& fileName,
                                                               const TPicture::Decode& decode) {
        return WaitForLoad(ToQString(fileName), pane, delays, [&decode](LoadProgress& progress) {
            return decode(&progress);
        });
    });
}
