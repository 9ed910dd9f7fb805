/*
 * Builds a menu tree from MenuItem actions, giving each item that holds children a QMenu owned by
 * the bar. Each added item is routed by what it is: quit items quit the application, items named
 * in the edit table run their command on the target text field, and all others go to
 * DispatchMenuCommand, which looks for a window's registered handler. Before any menu shows,
 * auto-enabled editing items are enabled from the target field's state. A focusChanged connection
 * remembers which widget held the focus before the menu bar took it, so editing commands still
 * reach that field.
 */
#include "MenuBar.h"

#include "Application.h"
#include "Errors.h"
#include "LastResort.h"
#include "WindowLookup.h"

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <map>

namespace tk {

namespace {

// One editing command: the item name it answers to, when it may be enabled, and what it does to
// the field.
struct EditCommand
{
    const char* name;
    bool (*enabled)(const QLineEdit&);
    void (*run)(QLineEdit&);
};

bool hasPasteableText()
{
    return !QGuiApplication::clipboard()->text().isEmpty();
}

const EditCommand kEditCommands[] = {
    {"EditUndo", [](const QLineEdit& f) { return f.isUndoAvailable() && !f.isReadOnly(); },
     [](QLineEdit& f) { f.undo(); }},
    {"EditCut", [](const QLineEdit& f) { return f.hasSelectedText() && !f.isReadOnly(); },
     [](QLineEdit& f) { f.cut(); }},
    {"EditCopy", [](const QLineEdit& f) { return f.hasSelectedText(); }, [](QLineEdit& f) { f.copy(); }},
    {"EditPaste", [](const QLineEdit& f) { return !f.isReadOnly() && hasPasteableText(); },
     [](QLineEdit& f) { f.paste(); }},
    {"EditClear", [](const QLineEdit& f) { return f.hasSelectedText() && !f.isReadOnly(); },
     [](QLineEdit& f) { f.del(); }},
    {"EditSelectAll", [](const QLineEdit& f) { return !f.text().isEmpty(); },
     [](QLineEdit& f) { f.selectAll(); }},
};

// Names not in the table give null, and such items are routed to DispatchMenuCommand instead.
const EditCommand* editCommandNamed(const QString& name)
{
    for (const EditCommand& command : kEditCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// The widget that held the keyboard focus before the menu bar took it (Alt, F10), while it lives.
QPointer<QWidget>& focusBeforeMenuBar()
{
    // The QPointer turns null when that widget is destroyed, so a deleted field is never edited.
    static QPointer<QWidget> widget;
    return widget;
}

bool menuHoldsFocus()
{
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus);
}

// The text field the editing commands act on: the focused one or, while the menu bar or one of its menus
// holds the keyboard focus, the field that had it before. A shortcut pressed on a button edits nothing.
QLineEdit* editTarget()
{
    // A focused field always wins. The remembered field is used only while the bar or a menu holds
    // the focus, so after focus moves to a button nothing is edited.
    if (auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        return focused;
    if (menuHoldsFocus())
        return qobject_cast<QLineEdit*>(focusBeforeMenuBar().data());
    return nullptr;
}

class MenuRoutes : public QObject
{
public:
    // The fixed name lets routesOf find the window's single table. AddMenuHandler creates it
    // lazily, and it is deleted with the window, its parent.
    explicit MenuRoutes(QWidget* window) : QObject(window) { setObjectName(QStringLiteral("tkMenuRoutes")); }
    std::map<QString, std::function<bool()>> routes;
};

MenuRoutes* routesOf(QWidget* window)
{
    return dynamic_cast<MenuRoutes*>(
        window->findChild<QObject*>(QStringLiteral("tkMenuRoutes"), Qt::FindDirectChildrenOnly));
}

} // namespace

void MenuItem::SetCaption(const QString& caption)
{
    caption_ = caption;
    // A separator shows as a line; some styles would draw its caption beside it.
    setSeparator(caption == QLatin1String("-"));
    // A separator's text is never set, while Caption() still returns "-".
    if (!isSeparator())
        setText(caption);
}

void MenuItem::SetShortcutText(const QString& text)
{
    shortcutText_ = text;
    hasShortcutSetting_ = true;
    // PortableText parses English key names such as "Ctrl+L"; an empty text gives an empty
    // sequence, which removes the shortcut. The flag records that a setting was made, even an
    // empty one.
    setShortcut(QKeySequence(text, QKeySequence::PortableText));
}

AboutMenuItem::AboutMenuItem(QObject* parent) : MenuItem(parent)
{
    setMenuRole(QAction::AboutRole);
}

QuitMenuItem::QuitMenuItem(QObject* parent) : MenuItem(parent)
{
    setMenuRole(QAction::QuitRole);
}

MenuBar::MenuBar()
{
    if (qApp) {
        // The previous widget is recorded only when focus enters the bar from something other than
        // a menu. Moving from an open menu back to the bar therefore keeps the remembered field.
        connect(qApp, &QApplication::focusChanged, this, [](QWidget* old, QWidget* now) {
            if (qobject_cast<QMenuBar*>(now) && !qobject_cast<QMenu*>(old))
                focusBeforeMenuBar() = old;
        });
    }
}
MenuBar::~MenuBar() = default;

MenuItem* MenuBar::NewItem(MenuItemKind kind)
{
    switch (kind) {
    case MenuItemKind::About:
        // New items have no parent until AppendToBar or AppendTo makes the bar their parent.
        return new AboutMenuItem;
    case MenuItemKind::Quit:
        return new QuitMenuItem;
    case MenuItemKind::Ordinary:
        break;
    }
    return new MenuItem;
}

QMenu* MenuBar::MenuOf(MenuItem* item)
{
    // A menu is made once per item, on first need, and takes the item's text at that moment.
    if (!item->menu()) {
        menus_.push_back(std::make_unique<QMenu>(item->text()));
        QMenu* menu = menus_.back().get();
        item->setMenu(menu);
        // Editing items are updated before MenuAboutToShow is emitted, so listeners see their new
        // enabled states.
        connect(menu, &QMenu::aboutToShow, this, [this] {
            EnableEditCommands();
            emit MenuAboutToShow();
        });
    }
    return item->menu();
}

void MenuBar::AppendToBar(MenuItem* item)
{
    item->setParent(this);
    MenuOf(item);
    topLevel_.append(item);
}

void MenuBar::AppendTo(const QString& parentName, MenuItem* item)
{
    MenuItem* parent = FindItem(parentName);
    // The parent must already have been appended under that name.
    if (!parent)
        throw NilObjectError("menu " + parentName.toStdString());
    item->setParent(this);
    MenuOf(parent)->addAction(item);
    // The edit-command lookup reads the item's name now, so the name must be set before AppendTo.
    // The dispatch lambda, by contrast, reads the name only when triggered.
    Route(item);
}

void MenuBar::Route(MenuItem* item)
{
    if (item->isSeparator())
        return;
    if (qobject_cast<QuitMenuItem*>(item)) {
        connect(item, &QAction::triggered, this, [] { QuitApplication(); });
    } else if (const EditCommand* command = editCommandNamed(item->objectName())) {
        connect(item, &QAction::triggered, this, [command] {
            // With no target field, the command does nothing.
            if (QLineEdit* field = editTarget())
                command->run(*field);
        });
    } else {
        connect(item, &QAction::triggered, this, [item] { DispatchMenuCommand(item->objectName()); });
    }
}

void MenuBar::EnableEditCommands() const
{
    const QLineEdit* field = editTarget();
    for (const EditCommand& command : kEditCommands) {
        MenuItem* item = FindItem(QLatin1String(command.name));
        // Missing items, and items without AutoEnable, keep their state. With no target field,
        // every auto-enabled editing item is disabled.
        if (item && item->AutoEnable())
            item->setEnabled(field && command.enabled(*field));
    }
}

MenuItem* MenuBar::FindItem(const QString& name) const
{
    // Every appended item has the bar as its direct parent, so this search covers the whole tree,
    // nested menus included.
    return findChild<MenuItem*>(name, Qt::FindDirectChildrenOnly);
}

QList<MenuItem*> MenuBar::Children(const MenuItem* menu) const
{
    QList<MenuItem*> children;
    if (menu && menu->menu()) {
        // Only one level is returned: MenuItem actions directly in this item's menu.
        for (QAction* action : menu->menu()->actions()) {
            if (auto* item = qobject_cast<MenuItem*>(action))
                children.append(item);
        }
    }
    return children;
}

void MenuBar::InstallInto(QMenuBar* widget) const
{
    for (MenuItem* item : topLevel_)
        widget->addAction(item);
}

void AddMenuHandler(QWidget* window, const QString& itemName, std::function<bool()> handler)
{
    MenuRoutes* routes = routesOf(window);
    if (!routes)
        routes = new MenuRoutes(window);
    // Registering the same name again replaces the earlier handler.
    routes->routes[itemName] = std::move(handler);
}

bool DispatchMenuCommand(const QString& itemName)
{
    QList<QWidget*> windows = QApplication::topLevelWidgets();
    // The active window also stays in the list, so it is tried first and may be visited again
    // later without effect.
    if (QWidget* active = QApplication::activeWindow())
        windows.prepend(active);
    for (QWidget* window : windows) {
        MenuRoutes* routes = IsLive(window) ? routesOf(window) : nullptr;
        if (!routes)
            continue;
        auto route = routes->routes.find(itemName);
        if (route != routes->routes.end()) {
            // The handler is copied so it survives if, while running, it replaces its own entry or
            // destroys the window. Only the first window with a route runs; its answer is
            // returned, or false if it throws.
            const auto handler = route->second;
            return CallGuarded("a menu handler", false, handler);
        }
    }
    return false;
}

} // namespace tk
