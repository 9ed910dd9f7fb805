#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

namespace tk {

// An ordinary menu item; also what a menu and a separator are.
class MenuItem : public QAction
{
    Q_OBJECT
public:
    explicit MenuItem(QObject* parent = nullptr) : QAction(parent) {}

    void SetName(const QString& name) { setObjectName(name); }
    void SetAutoEnable(bool on) { autoEnable_ = on; }
    bool AutoEnable() const { return autoEnable_; }
    // "&" marks the access key; a caption of "-" makes the item a separator.
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    // A shortcut written as text, such as "Ctrl+L"; "" for none.
    void SetShortcutText(const QString& text);
    QString ShortcutText() const { return shortcutText_; }
    bool HasShortcutSetting() const { return hasShortcutSetting_; }

private:
    QString caption_;
    QString shortcutText_;
    bool autoEnable_ = false;
    bool hasShortcutSetting_ = false;
};

// The item whose command shows the program's About window.
class AboutMenuItem : public MenuItem
{
    Q_OBJECT
public:
    explicit AboutMenuItem(QObject* parent = nullptr);
};

// The item whose command quits the application; the toolkit carries it out.
class QuitMenuItem : public MenuItem
{
    Q_OBJECT
public:
    explicit QuitMenuItem(QObject* parent = nullptr);
};

enum class MenuItemKind
{
    Ordinary,
    About,
    Quit
};

// A menu bar: a tree of named items, built once and shown by every window that attaches it.
// The toolkit carries out the quit item and the standard editing commands (items named EditUndo, EditCut,
// EditCopy, EditPaste, EditClear, EditSelectAll) on the focused text field, and enables those from the
// field's state; every other command goes to the menu handler that a window registered under its name.
class MenuBar : public QObject
{
    Q_OBJECT
public:
    MenuBar();
    ~MenuBar() override;

    static MenuItem* NewItem(MenuItemKind kind);
    // Appends a menu to the bar itself.
    void AppendToBar(MenuItem* item);
    // Appends an item to the menu of that name; NilObjectError when the bar has none.
    void AppendTo(const QString& parentName, MenuItem* item);

    // The item of that name anywhere in the tree, or nothing.
    MenuItem* FindItem(const QString& name) const;
    QList<MenuItem*> TopLevelItems() const { return topLevel_; }
    QList<MenuItem*> Children(const MenuItem* menu) const;

    // Shows the bar's menus in a window's menu bar widget.
    void InstallInto(QMenuBar* widget) const;

signals:
    // A menu of the bar is about to show.
    void MenuAboutToShow();

private:
    void Route(MenuItem* item);
    void EnableEditCommands() const;
    QMenu* MenuOf(MenuItem* item);

    QList<MenuItem*> topLevel_;
    std::vector<std::unique_ptr<QMenu>> menus_;
};

// The shared-instance rule of a menu bar class: the first call builds the bar; later calls return it.
// A build that throws leaves nothing behind, and the next call builds from the start.
template <class Bar> Bar* SharedMenuBar(QPointer<Bar>& shared)
{
    if (shared)
        return shared.data();
    auto bar = std::make_unique<Bar>();
    bar->Constructor();
    shared = bar.release();
    return shared.data();
}

// Menu command routing: a window registers a handler per item name; choosing the item runs it.
void AddMenuHandler(QWidget* window, const QString& itemName, std::function<bool()> handler);
// Runs the handler registered for the item, preferring the active window; false when none ran.
bool DispatchMenuCommand(const QString& itemName);

} // namespace tk
