#pragma once

#include "toolkit/MenuBar.h"

// The program's one menu bar: File, Edit and Help, 18 items. Built once; the application and every
// calculator window show this same object.
class MenuBar1 : public tk::MenuBar
{
    Q_OBJECT
public:
    static MenuBar1* SharedInstance();

    void Constructor();
    void Untitled0();
    void Untitled1();
    void Untitled2();
};
