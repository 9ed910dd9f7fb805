// The yardstick for Ratix's start-up and shutdown: the same window, menus and controls built the plainest
// way Qt Widgets allows, with no settings, no pictures and no handlers. Whatever Ratix spends beyond this
// program is its own.

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLatin1String>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRect>

#include <span>

namespace {

// An item with no text is a separator.
struct MenuItem
{
    const char* text;
    const char* shortcut;
};

struct Menu
{
    const char* title;
    std::span<const MenuItem> items;
};

constexpr MenuItem fileItems[] = {
    {"E&xit", nullptr}, {"About", nullptr}, {"Calculate", nullptr},
    {"Clear", nullptr}, {nullptr, nullptr}, {"Launch Calculator app", "Ctrl+L"},
};
constexpr MenuItem editItems[] = {
    {"&Undo", "Ctrl+Z"},  {nullptr, nullptr},   {"Cu&t", "Ctrl+X"}, {"&Copy", "Ctrl+C"},
    {"&Paste", "Ctrl+V"}, {"&Delete", nullptr}, {nullptr, nullptr}, {"Select &All", "Ctrl+A"},
};
constexpr MenuItem helpItems[] = {
    {"User manual", nullptr},
};
constexpr Menu menus[] = {
    {"&File", fileItems},
    {"&Edit", editItems},
    {"Help", helpItems},
};

enum class Kind
{
    Label,
    LineEdit,
    Button,
};

struct Control
{
    Kind kind;
    const char* text;
    QRect geometry;
    bool rightAligned;
    bool enabled;
    bool visible;
};

constexpr Control controls[] = {
    {Kind::Label, "% of", {127, 14, 36, 20}, false, true, true},
    {Kind::LineEdit, "", {71, 13, 50, 22}, false, true, true},
    {Kind::LineEdit, "", {162, 13, 89, 22}, false, true, true},
    {Kind::Label, "", {234, 76, 119, 20}, true, true, true},
    {Kind::Label, "", {234, 108, 119, 20}, false, true, true},
    {Kind::Button, "Calculate", {263, 14, 90, 20}, false, true, true},
    {Kind::Button, "Clear", {20, 108, 59, 20}, false, false, true},
    {Kind::Label, "", {234, 44, 119, 20}, false, true, true},
    {Kind::Label, "What is", {20, 13, 47, 20}, false, true, true},
    {Kind::Label, "Click on a result to copy to clipboard:", {20, 44, 208, 17}, false, true, false},
};

constexpr QSize contentSize{373, 149};

void addMenus(QMenuBar* bar)
{
    for (const Menu& menu : menus) {
        QMenu* qmenu = bar->addMenu(QLatin1String(menu.title));
        for (const MenuItem& item : menu.items) {
            if (!item.text) {
                qmenu->addSeparator();
                continue;
            }
            QAction* action = qmenu->addAction(QLatin1String(item.text));
            if (item.shortcut)
                action->setShortcut(QKeySequence(QLatin1String(item.shortcut)));
        }
    }
}

QWidget* makeControl(const Control& control, QWidget* parent)
{
    const QString text = QLatin1String(control.text);
    switch (control.kind) {
    case Kind::Label: {
        auto* label = new QLabel(text, parent);
        if (control.rightAligned)
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    }
    case Kind::LineEdit:
        return new QLineEdit(text, parent);
    case Kind::Button:
        return new QPushButton(text, parent);
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Fractilo"));
    addMenus(window.menuBar());

    auto* content = new QWidget(&window);
    content->setFixedSize(contentSize);
    for (const Control& control : controls) {
        QWidget* widget = makeControl(control, content);
        widget->setGeometry(control.geometry);
        if (!control.enabled)
            widget->setEnabled(false);
        if (!control.visible)
            widget->hide();
    }
    window.setCentralWidget(content);
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);

    window.show();
    return app.exec();
}
