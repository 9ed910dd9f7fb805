#pragma once

#include "app/StartUp.h"
#include "toolkit/Application.h"

#include <QTest>

// Runs a Qt Test class inside the program's own application object, made by the real start-up sequence
// (version data, shared menu bar) but without opening the default window or running the event loop.
#define FRACTILO_APP_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        tk::InitRuntime(argc, argv);                                                                         \
        InitSequence();                                                                                      \
        tk::SetDefaultWindowCallback(DefaultWindowCallback);                                                 \
        int status = 0;                                                                                      \
        {                                                                                                    \
            TestClass test;                                                                                  \
            status = QTest::qExec(&test, argc, argv);                                                        \
        }                                                                                                    \
        tk::FinaliseAndExit();                                                                               \
        return status;                                                                                       \
    }
