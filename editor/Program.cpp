// The program block: the modules' start-up, the windows, the start-up load and the message loop.
#include "editor/Program.h"

#include <QApplication>

#include "editor/Unit3.h"
#include "link/s_komunik.h"
#include "platform/application.h"

int RunProgram(const std::function<void()>& startupLoad)
{
    // 1. The modules' start-up. RegisterVersion is already 0: the communication dialog's module
    //    initialises it before anything runs. Then Unit3: the animated busy cursor from
    //    "hourglas.ani", and the start-up load marked pending.
    InitializeUnit3();

    // 2, 3. The application object (made by main, as Qt needs it before any cursor or window)
    //    and its exception handler.
    plat::SetExceptionHandler(HandleApplicationException);

    // 4. The hint pauses.
    plat::Hints().hidePauseMs = 1000;
    plat::Hints().pauseMs = 10;

    // 5. The main window. Its single-instance guard checks while the layout is read; then
    //    FormCreate runs; then the window is shown unless another copy is running.
    Form3 = new TForm3;
    if (!Form3->CiaOnlyOne1->OtherInstanceFound() && !plat::Terminated()) {
        Form3->show();
        // Drawn at once, so the user sees the window while the dialog is made and the start-up
        // load asks its question.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    // 6. A second copy ends here: no window, no dialog, no start-up load.
    int result = 0;
    if (!plat::Terminated()) {
        // 7. The communication dialog, hidden until it is asked for.
        OknoKomunik = new TOknoKomunik;

        // 8. The start-up load, once. It runs before the message loop, where the application's
        //    exception handler does not reach by itself, so it is routed there: the same question
        //    is asked, and Yes ends the program before the loop.
        if (StartupLoadPending) {
            StartupLoadPending = false;
            plat::Dispatch(Form3, startupLoad);
        }

        // 9. The message loop, until the main window is closed.
        if (!plat::Terminated() && Form3->isVisible()) result = QApplication::exec();
    }

    // 10. The end: the windows go with their components, the single-instance lock with them.
    delete OknoKomunik;
    OknoKomunik = nullptr;
    delete Form3;
    Form3 = nullptr;
    return result;
}
