// The register libraries' calls that block the GUI thread until the line has answered: VIRNO's
// register commands and Kuvalin's two exchanges. Each is linked to a wrapper here (GNU ld's
// --wrap, set in platform/CMakeLists.txt for every program that links the platform), which paints
// every window as it stands and then makes the call. The handlers call the libraries by their own
// names, and the libraries stay as they are: the maker's own can take their place.
//
// Kuvalin's InitializePort and UnInitializePort are not wrapped: they set up and close the port
// without waiting for the line.
#include "platform/kuvalin.h"
#include "platform/virno.h"
#include "platform/window_system.h"

extern "C" {

uint8_t __real___TowarMax(const char request[256], const char output[256]);
uint8_t __real___OPlat(const char request[256], const char output[256]);
uint8_t __real___ODefKlaw(const char request[256], const char output[256]);
uint8_t __real___ZDefKlaw(const char definitions[256]);
uint8_t __real___KDefKlaw(const char deleteList[256]);
uint8_t __real_UstawKanal(uint8_t channel);
uint8_t __real_RSSequence(uint8_t command, uint8_t answerLength, uint8_t parameterCount, uint8_t answer[256],
                          uint8_t parameters[256]);

uint8_t __wrap___TowarMax(const char request[256], const char output[256])
{
    plat::window_system::PaintBeforeBlocking();
    return __real___TowarMax(request, output);
}

uint8_t __wrap___OPlat(const char request[256], const char output[256])
{
    plat::window_system::PaintBeforeBlocking();
    return __real___OPlat(request, output);
}

uint8_t __wrap___ODefKlaw(const char request[256], const char output[256])
{
    plat::window_system::PaintBeforeBlocking();
    return __real___ODefKlaw(request, output);
}

uint8_t __wrap___ZDefKlaw(const char definitions[256])
{
    plat::window_system::PaintBeforeBlocking();
    return __real___ZDefKlaw(definitions);
}

uint8_t __wrap___KDefKlaw(const char deleteList[256])
{
    plat::window_system::PaintBeforeBlocking();
    return __real___KDefKlaw(deleteList);
}

uint8_t __wrap_UstawKanal(uint8_t channel)
{
    plat::window_system::PaintBeforeBlocking();
    return __real_UstawKanal(channel);
}

uint8_t __wrap_RSSequence(uint8_t command, uint8_t answerLength, uint8_t parameterCount, uint8_t answer[256],
                          uint8_t parameters[256])
{
    plat::window_system::PaintBeforeBlocking();
    return __real_RSSequence(command, answerLength, parameterCount, answer, parameters);
}

}  // extern "C"
