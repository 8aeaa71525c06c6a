#pragma once
// One run of the program, from the modules' start-up to the end, once the application object
// exists. The start-up load is given as a parameter so that a test can drive a whole run; the
// program itself passes LoadRegisterLists.
#include <functional>

int RunProgram(const std::function<void()>& startupLoad);
