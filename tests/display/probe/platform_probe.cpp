// A bare Qt program: makes the application object with Qt's own platform choice, prints the platform it got
// and ends. Where no platform plug-in starts, Qt aborts it, as it would any program.
//
//   platform_probe [-platform NAME]

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    std::puts(qPrintable(QGuiApplication::platformName()));
    return 0;
}
