// Structural checks of the generated main window form: every named object with its class,
// parent, place and the properties the form gives it, the creation order, and the texts.
#include "support/SecondChannelWidgets.h"
#include "ui_MainWindow.h"

#include <QChildEvent>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>

static_assert(!std::is_base_of_v<QObject, Ui_MainWindow>, "the form class is a plain class");
static_assert(std::is_base_of_v<Ui_MainWindow, Ui::MainWindow>);

namespace {

// Equals Qt's QWIDGETSIZE_MAX, 2^24 - 1, the maximum width and height a widget has by default. A
// maximum size whose width is kMax therefore means the form put no limit on the width and limited
// only the height.
constexpr int kMax = 16777215;

// ---------------------------------------------------------------------------------------------
// How an object is described: its place in the tree and the properties that differ from a
// freshly made object of the same class.

QString roleName(QFormLayout::ItemRole role) {
    // Maps each form layout role to the short word used in place strings of the shape
    // "form:layout:row:role". For example, SpanningRole gives "span", which is what
    // form("connection_formLayout", 2, "span") in the node table expects for the connect button.
    switch (role) {
    case QFormLayout::LabelRole:
        return QStringLiteral("label");
    case QFormLayout::FieldRole:
        return QStringLiteral("field");
    case QFormLayout::SpanningRole:
        return QStringLiteral("span");
    }
    // Reached only for a value outside the three listed roles. It yields a word that no table
    // place contains, so such a value fails the comparison.
    return QStringLiteral("?");
}

// Position of a widget or layout item inside the layout that holds it directly.
QString positionIn(const QLayout* layout, QLayoutItem* item, QWidget* widget) {
    // Builds the place text from the holding layout's class. Grid and form layouts are tested
    // first, and any other layout is reported as a box with the item's index. For example, line_28
    // sits in row 1, column 0 and spans 1 row and 11 columns, so it gives
    // "grid:inputs_gridLayout:1,0,1,11". That is exactly the text grid("inputs_gridLayout", 1, 0,
    // 1, 11) builds.
    const QString name = layout->objectName();
    if (auto grid = qobject_cast<const QGridLayout*>(layout)) {
        const int index = grid->indexOf(item);
        int r = 0, c = 0, rs = 0, cs = 0;
        // QGridLayout::getItemPosition is not a const member, so the const is cast away. The call
        // only reads the item's cell and spans.
        const_cast<QGridLayout*>(grid)->getItemPosition(index, &r, &c, &rs, &cs);
        return QStringLiteral("grid:%1:%2,%3,%4,%5").arg(name).arg(r).arg(c).arg(rs).arg(cs);
    }
    if (auto form = qobject_cast<const QFormLayout*>(layout)) {
        // The row stays -1 when the layout does not hold the object, so a wrong holder shows up as
        // row -1 in the compared text. The role starts value-initialised, which is LabelRole.
        int row = -1;
        QFormLayout::ItemRole role{};
        // A form layout is asked by widget for widgets and by layout for nested layouts. Any other
        // item, such as a spacer, is looked up by its index.
        if (widget)
            form->getWidgetPosition(widget, &row, &role);
        else if (auto l = item->layout())
            form->getLayoutPosition(l, &row, &role);
        else
            form->getItemPosition(form->indexOf(item), &row, &role);
        return QStringLiteral("form:%1:%2:%3").arg(name).arg(row).arg(roleName(role));
    }
    // Box indices count every item, spacers included. This is why buttonBox_layout has no button
    // at index 5: buttonBox_spacer takes that slot and restart_button is at 6.
    return QStringLiteral("box:%1:%2").arg(name).arg(layout->indexOf(item));
}

// The layout (among all layouts of the window) that holds the item directly.
const QLayout* holderOf(const QWidget* window, const QLayoutItem* item) {
    // Spacers are not QObjects and have no parent to ask, so every layout under the window is
    // searched. QLayout::indexOf returns -1 for anything not held directly, so the first hit is
    // the direct holder.
    for (const QLayout* layout : window->findChildren<QLayout*>()) {
        if (layout->indexOf(item) >= 0)
            return layout;
    }
    // Returns nullptr when no layout of the window holds the item. The spacers test checks this
    // before using the result.
    return nullptr;
}

// Describes where an object sits, using the same text shapes that the node table's helper
// functions build. Layouts are handled first. Widgets are then tried as splitter pane, tab page,
// scroll content, central widget and finally layout item. This order matters: a page or a scroll
// content has a layout-owning parent too, and must be recognised by its special container first.
QString placeOf(QObject* object) {
    if (auto layout = qobject_cast<QLayout*>(object)) {
        // A layout counts as installed only when its parent widget reports it as that widget's
        // top-level layout. A layout that has a widget parent but is not that widget's layout
        // falls through to "nowhere".
        if (auto owner = qobject_cast<QWidget*>(layout->parent());
            owner && owner->layout() == layout)
            return QStringLiteral("on:") + owner->objectName();
        // A nested layout has its outer layout as QObject parent. For example,
        // connection_formLayout inside horizontalLayout at index 1 gives "box:horizontalLayout:1".
        if (auto outer = qobject_cast<QLayout*>(layout->parent()))
            return positionIn(outer, layout, nullptr);
        return QStringLiteral("nowhere");
    }
    auto widget = qobject_cast<QWidget*>(object);
    // Objects that are neither layouts nor widgets get a text that no table place uses, so they
    // fail the place check.
    if (!widget)
        return QStringLiteral("not a widget");
    QWidget* parent = widget->parentWidget();
    // Splitter panes are told apart by their index. The tab widget is pane 0 and the log browser
    // is pane 1.
    if (auto splitter = qobject_cast<QSplitter*>(parent))
        return QStringLiteral("pane:%1:%2")
            .arg(splitter->objectName())
            .arg(splitter->indexOf(widget));
    // QTabWidget keeps its pages in an inner QStackedWidget. A page's parent is therefore that
    // stack, and the stack's parent is the tab widget that gives the tab index.
    if (auto stack = qobject_cast<QStackedWidget*>(parent)) {
        if (auto tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            return QStringLiteral("tab:%1:%2").arg(tabs->objectName()).arg(tabs->indexOf(widget));
    }
    if (parent) {
        // A scroll area's content widget is parented to the area's viewport, which in turn is
        // parented to the area. Checking area->widget() keeps other children of a viewport from
        // being taken for the content.
        if (auto area = qobject_cast<QScrollArea*>(parent->parentWidget());
            area && area->widget() == widget)
            return QStringLiteral("scroll:") + area->objectName();
    }
    // The central widget has the main window as its parent and is identified by
    // QMainWindow::centralWidget.
    if (auto mainWindow = qobject_cast<QMainWindow*>(parent);
        mainWindow && mainWindow->centralWidget() == widget)
        return QStringLiteral("central:") + mainWindow->objectName();
    // findChildren searches the whole subtree, because a widget is often held by a nested layout
    // rather than by the parent's top layout. For example, label_2 is found in
    // connection_formLayout, which itself sits in horizontalLayout on connection_widget. indexOf
    // sees only direct items, so the first layout that returns an index is the holder.
    if (parent && parent->layout()) {
        for (QLayout* layout : parent->findChildren<QLayout*>()) {
            const int index = layout->indexOf(widget);
            if (index >= 0)
                return positionIn(layout, layout->itemAt(index), widget);
        }
    }
    // A widget held by no layout, and by none of the containers above, is reported as "nowhere".
    return QStringLiteral("nowhere");
}

// Makes a default-constructed object of the named class. It is the baseline widgetLook compares
// against, so only properties the form changed show up. A class not listed here returns nullptr.
// The unique_ptr deletes through QObject's virtual destructor, so every listed class is destroyed
// fully.
std::unique_ptr<QObject> freshOf(const QString& className) {
    if (className == QLatin1String("QLabel"))
        return std::make_unique<QLabel>();
    if (className == QLatin1String("QFrame"))
        return std::make_unique<QFrame>();
    if (className == QLatin1String("QLineEdit"))
        return std::make_unique<QLineEdit>();
    if (className == QLatin1String("QComboBox"))
        return std::make_unique<QComboBox>();
    if (className == QLatin1String("QPushButton"))
        return std::make_unique<QPushButton>();
    if (className == QLatin1String("QScrollArea"))
        return std::make_unique<QScrollArea>();
    if (className == QLatin1String("QTabWidget"))
        return std::make_unique<QTabWidget>();
    if (className == QLatin1String("QSplitter"))
        return std::make_unique<QSplitter>();
    if (className == QLatin1String("QTextBrowser"))
        return std::make_unique<QTextBrowser>();
    if (className == QLatin1String("QWidget"))
        return std::make_unique<QWidget>();
    return nullptr;
}

// Describes a font set on a widget. The point size is always given. Bold and families are given
// only when the font has resolved them. Any other resolved attribute appears as a raw hex mask.
// For example, a header with only its size set gives "font=12", and openManual_label, whose weight
// is set to normal, gives "font=12,bold=false".
QString fontText(const QFont& font) {
    QString text = QStringLiteral("font=%1").arg(font.pointSize());
    // The size bit is removed up front because the point size is printed in every case.
    uint mask = font.resolveMask() & ~uint(QFont::SizeResolved);
    if (mask & QFont::WeightResolved) {
        text += font.bold() ? QStringLiteral(",bold=true") : QStringLiteral(",bold=false");
        mask &= ~uint(QFont::WeightResolved);
    }
    if (mask & QFont::FamiliesResolved) {
        text += QStringLiteral(",families=") + font.families().join(QLatin1Char('|'));
        mask &= ~uint(QFont::FamiliesResolved);
    }
    // Leftover resolved bits, such as an italic or underline setting, are appended in hex. An
    // unexpected font change then makes the text differ from the table.
    if (mask)
        text += QStringLiteral(",mask=0x") + QString::number(mask, 16);
    return text;
}

// Turns a policy value into its enum key through Qt's meta-object, for example "Preferred" or
// "MinimumExpanding".
QString policyName(QSizePolicy::Policy policy) {
    const QMetaEnum e = QMetaEnum::fromType<QSizePolicy::Policy>();
    return QString::fromLatin1(e.valueToKey(policy));
}

// Gives a property value in the notation the node table uses. Sizes appear as "WxH", for example
// minimumSize=200x0. Size policies appear as "horizontal/vertical". Enums and flags appear by key
// name, booleans as lowercase words, and everything else through QVariant::toString.
QString valueText(const QMetaProperty& property, const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QSize>()) {
        const QSize s = value.toSize();
        return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    }
    if (value.metaType() == QMetaType::fromType<QSizePolicy>()) {
        const auto p = value.value<QSizePolicy>();
        QString text =
            policyName(p.horizontalPolicy()) + QLatin1Char('/') + policyName(p.verticalPolicy());
        // Stretch factors are printed only when one of them is not zero. Plain policies therefore
        // read as just "Fixed/Minimum", as in VLINE.
        if (p.horizontalStretch() || p.verticalStretch())
            text += QStringLiteral(",stretch=%1/%2")
                        .arg(p.horizontalStretch())
                        .arg(p.verticalStretch());
        if (p.hasHeightForWidth())
            text += QStringLiteral(",heightForWidth");
        return text;
    }
    // Flag enums are printed with valueToKeys, which joins their keys with '|'. This gives texts
    // such as "TextSelectableByMouse|LinksAccessibleByMouse" in SELECTABLE.
    if (property.isEnumType()) {
        const QMetaEnum e = property.enumerator();
        const int v = value.toInt();
        // Qt::AlignCenter is AlignHCenter combined with AlignVCenter. The alignment property is
        // special-cased so that the combined value reads as the single word the CENTER macro
        // writes.
        if (QLatin1String(property.name()) == QLatin1String("alignment") &&
            v == int(Qt::AlignCenter))
            return QStringLiteral("AlignCenter");
        return QString::fromLatin1(e.isFlag() ? e.valueToKeys(v) : QByteArray(e.valueToKey(v)));
    }
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// Properties that depend on geometry, contents or the window's own palette, or whose types have
// no equality; the form's texts, fonts and palette are checked on their own.
const QSet<QByteArray>& unusedProperties() {
    // Matched by property name for every class that widgetLook inspects. Read-only properties are
    // skipped separately, so only writable names need to be listed here.
    static const QSet<QByteArray> names{
        "objectName",   "geometry",      "pos",          "size",          "frameRect",
        "minimumWidth", "minimumHeight", "maximumWidth", "maximumHeight", "palette",
        "font",         "text",          "html",         "markdown",      "plainText",
        "windowTitle",  "windowIcon",    "pixmap",       "icon",          "visible",
        "document"};
    return names;
}

// Qt gives some classes a control type of their own, which a policy set by the form drops.
bool samePolicy(const QSizePolicy& a, const QSizePolicy& b) {
    // QSizePolicy's own equality also compares the control type. Comparing the parts one by one
    // keeps a form-set policy from looking different only because the fresh object kept its
    // class-specific control type.
    return a.horizontalPolicy() == b.horizontalPolicy() &&
           a.verticalPolicy() == b.verticalPolicy() &&
           a.horizontalStretch() == b.horizontalStretch() &&
           a.verticalStretch() == b.verticalStretch() &&
           a.hasHeightForWidth() == b.hasHeightForWidth() &&
           a.hasWidthForHeight() == b.hasWidthForHeight();
}

// The properties of a widget that differ from a widget of the same class made without any
// settings, as "name=value" sorted by name.
QString widgetLook(QWidget* widget) {
    // Reads every writable property from the form's widget and from a fresh widget of the same
    // class, and keeps those that differ. An explicitly set font is added after them. For example,
    // a header label yields "alignment=AlignCenter font=12", which matches HEADER once both sides
    // are sorted.
    std::unique_ptr<QObject> fresh =
        freshOf(QString::fromLatin1(widget->metaObject()->className()));
    // Without a baseline object the result is a message naming the class. No table look expects
    // this message, so the objects test fails for that row.
    if (!fresh)
        return QStringLiteral("no fresh %1").arg(QLatin1String(widget->metaObject()->className()));
    QStringList diffs;
    const QMetaObject* meta = widget->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Read-only properties are skipped, since the form cannot set them.
        if (!property.isWritable() || unusedProperties().contains(property.name()))
            continue;
        const QVariant actual = property.read(widget);
        const QVariant expected = property.read(fresh.get());
        // Size policies go through samePolicy to ignore the control type. Every other property
        // uses QVariant equality.
        const bool same =
            actual.metaType() == QMetaType::fromType<QSizePolicy>()
                ? samePolicy(actual.value<QSizePolicy>(), expected.value<QSizePolicy>())
                : actual == expected;
        if (!same)
            diffs << QLatin1String(property.name()) + QLatin1Char('=') +
                         valueText(property, actual);
    }
    // Qt sets WA_SetFont only when a font is given to the widget itself, not when it is inherited.
    // So only fonts assigned to that widget appear, and inherited fonts produce no entry.
    if (widget->testAttribute(Qt::WA_SetFont))
        diffs << fontText(widget->font());
    // Sorting removes any dependence on the order of the meta-object's properties. The objects
    // test sorts the expected entries the same way before comparing.
    std::sort(diffs.begin(), diffs.end());
    return diffs.join(QLatin1Char(' '));
}

// Compares a layout with a fresh layout of the same class placed the same way: either installed on
// a non-top-level widget, or nested inside a vertical box. Only the size constraint, the margins
// and, for form layouts, the two alignments are compared. An empty result means the form changed
// none of these.
QString layoutLook(QLayout* layout) {
    // Defaults depend on whether the layout is installed on a widget or nested in another.
    const bool installed = qobject_cast<QWidget*>(layout->parent()) != nullptr;
    QWidget freshWindow; // the style gives top-level widgets other margins
    // The fresh owner is a child of the stack-allocated window, so it is not a top-level widget.
    // It is deleted together with freshWindow, and so is any layout installed on it.
    auto& freshOwner = *new QWidget(&freshWindow);
    // Built first so the nested case has an outer layout to add to. In the installed case it is
    // removed again.
    auto outer = new QVBoxLayout(&freshOwner);
    QLayout* fresh = nullptr;
    // The casts are tried in this order, and every layout not matched by the first three is
    // compared with a QVBoxLayout. For the form's layouts this means vertical boxes.
    if (qobject_cast<QFormLayout*>(layout))
        fresh = new QFormLayout;
    else if (qobject_cast<QGridLayout*>(layout))
        fresh = new QGridLayout;
    else if (qobject_cast<QHBoxLayout*>(layout))
        fresh = new QHBoxLayout;
    else
        fresh = new QVBoxLayout;
    if (installed) {
        // A widget takes only one layout, so the outer box has to be deleted before the fresh
        // layout can be installed on the same owner.
        delete outer;
        freshOwner.setLayout(fresh);
    } else {
        // Adding the fresh layout reparents it to the outer box, so it is freed with the owner's
        // tree when freshWindow goes away.
        outer->addLayout(fresh);
    }
    QStringList diffs;
    const QMetaEnum constraints = QMetaEnum::fromType<QLayout::SizeConstraint>();
    // Printed by enum key, giving "sizeConstraint=SetMinAndMaxSize" or
    // "sizeConstraint=SetNoConstraint" as the table expects.
    if (layout->sizeConstraint() != fresh->sizeConstraint())
        diffs << QStringLiteral("sizeConstraint=") +
                     QLatin1String(constraints.valueToKey(layout->sizeConstraint()));
    const QMargins m = layout->contentsMargins();
    // Printed as left, top, right, bottom. A layout with all margins removed reads
    // "contentsMargins=0,0,0,0", which is NO_MARGINS.
    if (m != fresh->contentsMargins())
        diffs << QStringLiteral("contentsMargins=%1,%2,%3,%4")
                     .arg(m.left())
                     .arg(m.top())
                     .arg(m.right())
                     .arg(m.bottom());
    if (auto form = qobject_cast<QFormLayout*>(layout)) {
        const auto freshForm = static_cast<QFormLayout*>(fresh);
        // Form alignment is reported only as AlignCenter or "other". Label alignment is reported
        // only as "other". The table can therefore demand a centred form, but can only note that
        // some label alignment was set.
        if (form->formAlignment() != freshForm->formAlignment())
            diffs << (form->formAlignment() == Qt::AlignCenter
                          ? QStringLiteral("formAlignment=AlignCenter")
                          : QStringLiteral("formAlignment=other"));
        if (form->labelAlignment() != freshForm->labelAlignment())
            diffs << QStringLiteral("labelAlignment=other");
    }
    std::sort(diffs.begin(), diffs.end());
    return diffs.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------------------------------------
// The form's named objects, in the order in which the form creates them.

using Member = std::function<QObject*(const Ui_MainWindow&)>;

// One row per named object: what it must be, where it must sit and which of its properties the
// form changed. The objects test runs once per row.
struct Node {
    // Both the object name and the Ui_MainWindow member name. The N macro stringifies the member,
    // so the two always agree.
    const char* name;
    // Compared with the exact meta-object class name, so a subclass of the expected class fails
    // the check.
    const char* className;
    // For tab pages and scroll contents this is the name of Qt's inner stack or viewport, written
    // as STACK or VIEWPORT.
    const char* parent; // object name of the parent once the form is built
    // Compared with placeOf's result and built with the helpers grid, form, box, on, tab, scroll
    // and pane. It also decides which rows creationOrder skips.
    QString place;
    // Space-separated name=value pairs in any order, since both sides are sorted before comparing.
    // An empty string means the object matches a fresh one in every compared property.
    const char* look;
    // Returns the form's member pointer. The objects test checks it against the object found by
    // name.
    Member member;
};

// The member must exist with exactly this type; the macro also gives its accessor.
#define N(member, cls, parent, place, look)                                                        \
    Node {                                                                                         \
#member, #cls, parent, place, look, [](const Ui_MainWindow& u) -> QObject* {              \
             static_assert(std::is_same_v<decltype(u.member), cls*>, #member " has another type"); \
             return u.member;                                                                      \
         }        \
    }

// Spans default to 1, so a single cell is written with only a row and a column. For example,
// grid("inputs_gridLayout", 2, 10) builds "grid:inputs_gridLayout:2,10,1,1", the same text
// positionIn gives for that cell.
QString grid(const char* layout, int row, int column, int rowSpan = 1, int columnSpan = 1) {
    return QStringLiteral("grid:%1:%2,%3,%4,%5")
        .arg(QLatin1String(layout))
        .arg(row)
        .arg(column)
        .arg(rowSpan)
        .arg(columnSpan);
}
// Builds the same text that positionIn gives for a form layout item. The role word must be
// "label", "field" or "span".
QString form(const char* layout, int row, const char* role) {
    return QStringLiteral("form:%1:%2:%3")
        .arg(QLatin1String(layout))
        .arg(row)
        .arg(QLatin1String(role));
}
// The index counts every item of the box, spacers included.
QString box(const char* layout, int index) {
    return QStringLiteral("box:%1:%2").arg(QLatin1String(layout)).arg(index);
}
// The place of a layout installed directly on the named widget.
QString on(const char* widget) {
    return QStringLiteral("on:") + QLatin1String(widget);
}
// Always names tabWidget, the only tab widget in the form.
QString tab(int index) {
    return QStringLiteral("tab:tabWidget:%1").arg(index);
}
// The place of the content widget of the named scroll area.
QString scroll(const char* area) {
    return QStringLiteral("scroll:") + QLatin1String(area);
}
// Always names splitter, the only splitter in the form.
QString pane(int index) {
    return QStringLiteral("pane:splitter:%1").arg(index);
}

// Qt gives a line the size policy that fits its direction.
#define VLINE "frameShadow=Sunken frameShape=VLine sizePolicy=Fixed/Minimum"
// The horizontal counterpart of VLINE. The two lines differ only in shape and in the policy Qt
// derives from that shape.
#define HLINE "frameShadow=Sunken frameShape=HLine sizePolicy=Minimum/Fixed"
// These pieces are joined by adjacent string literals. For example, HEADER expands to
// "alignment=AlignCenter" " font=12", which the compiler merges into one look string.
#define CENTER "alignment=AlignCenter"
// The frame shape of the outer panels on each page.
#define PANEL "frameShape=StyledPanel"
// The combo box setting that lets a box grow with its longest item.
#define ADJUST "sizeAdjustPolicy=AdjustToContents"
// Column and row headers: centred, with a 12-point font.
#define HEADER CENTER " font=12"
// Value labels: centred, with an 11-point font.
#define VALUE CENTER " font=11"
// Value line edits: centred, and vertically fixed by a Preferred/Fixed policy.
#define VALUE_EDIT CENTER " sizePolicy=Preferred/Fixed"
// For layouts, not widgets. It is compared by layoutLook's margin entry.
#define NO_MARGINS "contentsMargins=0,0,0,0"
// A label whose text can be selected takes the focus on a click.
#define SELECTABLE                                                                                 \
    "focusPolicy=ClickFocus textInteractionFlags=TextSelectableByMouse|LinksAccessibleByMouse"
// The object name Qt gives the tab widget's inner stack. It is used as the parent name of every
// page.
#define STACK "qt_tabwidget_stackedwidget"
// The object name Qt gives a scroll area's viewport. It is used as the parent name of every scroll
// content widget.
#define VIEWPORT "qt_scrollarea_viewport"
// A scroll area turns on background filling of the widget it is given.
#define CONTENT "autoFillBackground=true"

// clang-format off: one object per line reads as the table it is.
const QList<Node>& nodeTable() {
    // Rows are listed in the order the form creates the objects. creationOrder compares that
    // order, leaving out pages, scroll contents and nested layouts. objects_data makes one test
    // row per entry, named after the object. Each N row also fails to compile if the member is
    // missing or has another type.
    static const QList<Node> table{
        N(centralwidget, QWidget, "MainWindow", QStringLiteral("central:MainWindow"), ""),
        N(verticalLayout, QVBoxLayout, "centralwidget", on("centralwidget"), ""),
        // A vertical splitter turns its size policy round.
        N(splitter, QSplitter, "centralwidget", box("verticalLayout", 0),
          "handleWidth=10 orientation=Vertical sizePolicy=Preferred/Expanding"),
        N(tabWidget, QTabWidget, "splitter", pane(0), "currentIndex=1"),

        // Page 0: connection
        N(connection_tab, QWidget, STACK, tab(0), ""),
        N(verticalLayout_2, QVBoxLayout, "connection_tab", on("connection_tab"), ""),
        N(connection_scrollArea, QScrollArea, "connection_tab", box("verticalLayout_2", 0),
          "frameShape=NoFrame widgetResizable=true"),
        N(connection_widget, QWidget, VIEWPORT, scroll("connection_scrollArea"), CONTENT),
        N(horizontalLayout, QHBoxLayout, "connection_widget", on("connection_widget"), ""),
        N(connection_formLayout, QFormLayout, "horizontalLayout", box("horizontalLayout", 1),
          "formAlignment=AlignCenter"),
        N(label_2, QLabel, "connection_widget", form("connection_formLayout", 0, "label"), ""),
        N(connectionState_label, QLabel, "connection_widget",
          form("connection_formLayout", 0, "field"), ""),
        N(label, QLabel, "connection_widget", form("connection_formLayout", 1, "label"), ""),
        N(ports_comboBox, QComboBox, "connection_widget", form("connection_formLayout", 1, "field"),
          ADJUST " minimumSize=200x0"),
        N(connect_pushButton, QPushButton, "connection_widget",
          form("connection_formLayout", 2, "span"), ""),

        // Page 1: settings
        N(settings_tab, QWidget, STACK, tab(1), ""),
        N(verticalLayout_4, QVBoxLayout, "settings_tab", on("settings_tab"), ""),
        N(settings_scrollArea, QScrollArea, "settings_tab", box("verticalLayout_4", 0),
          "frameShape=NoFrame widgetResizable=true"),
        N(settings_widget, QWidget, VIEWPORT, scroll("settings_scrollArea"), CONTENT),
        N(verticalLayout_11, QVBoxLayout, "settings_widget", on("settings_widget"), ""),

        // inputs frame
        N(inputs_frame, QFrame, "settings_widget", box("verticalLayout_11", 0), PANEL),
        N(verticalLayout_10, QVBoxLayout, "inputs_frame", on("inputs_frame"), ""),
        N(inputs_gridLayout, QGridLayout, "verticalLayout_10", box("verticalLayout_10", 0),
          "sizeConstraint=SetNoConstraint"),
        N(input1ColdThValue_frame, QFrame, "inputs_frame", grid("inputs_gridLayout", 2, 10), ""),
        N(horizontalLayout_2, QHBoxLayout, "input1ColdThValue_frame", on("input1ColdThValue_frame"),
          NO_MARGINS),
        N(input1ColdThValue_label, QLabel, "input1ColdThValue_frame", box("horizontalLayout_2", 0),
          VALUE),
        N(input1ColdThValue_lineEdit, QLineEdit, "input1ColdThValue_frame",
          box("horizontalLayout_2", 1), VALUE_EDIT),
        N(input1Type_comboBox, QComboBox, "inputs_frame", grid("inputs_gridLayout", 2, 4), ADJUST),
        N(line_25, QFrame, "inputs_frame", grid("inputs_gridLayout", 0, 9), VLINE),
        N(label_55, QLabel, "inputs_frame", grid("inputs_gridLayout", 0, 6),
          HEADER " maximumSize=250x16777215 minimumSize=250x0"),
        N(line_30, QFrame, "inputs_frame", grid("inputs_gridLayout", 2, 7, 2, 1), VLINE),
        N(input1Scheme_comboBox, QComboBox, "inputs_frame", grid("inputs_gridLayout", 2, 6),
          ADJUST),
        N(label_57, QLabel, "inputs_frame", grid("inputs_gridLayout", 0, 0),
          HEADER " maximumSize=70x16777215 minimumSize=70x0"),
        N(line_41, QFrame, "inputs_frame", grid("inputs_gridLayout", 2, 3, 2, 1), VLINE),
        N(line_29, QFrame, "inputs_frame", grid("inputs_gridLayout", 0, 5), VLINE),
        N(input1Mode_comboBox, QComboBox, "inputs_frame", grid("inputs_gridLayout", 2, 2), ""),
        N(label_input2, QLabel, "inputs_frame", grid("inputs_gridLayout", 3, 0), CENTER),
        N(line_27, QFrame, "inputs_frame", grid("inputs_gridLayout", 2, 9, 2, 1), VLINE),
        N(line_40, QFrame, "inputs_frame", grid("inputs_gridLayout", 0, 3), VLINE),
        N(label_input1, QLabel, "inputs_frame", grid("inputs_gridLayout", 2, 0), CENTER),
        N(line_28, QFrame, "inputs_frame", grid("inputs_gridLayout", 1, 0, 1, 11), HLINE),
        N(label_53, QLabel, "inputs_frame", grid("inputs_gridLayout", 0, 4), HEADER),
        N(line_24, QFrame, "inputs_frame", grid("inputs_gridLayout", 0, 1), VLINE),
        N(input2Scheme_comboBox, QComboBox, "inputs_frame", grid("inputs_gridLayout", 3, 6),
          ADJUST),
        N(label_52, QLabel, "inputs_frame", grid("inputs_gridLayout", 0, 8),
          HEADER " maximumSize=300x16777215 minimumSize=300x0"),
        N(line_22, QFrame, "inputs_frame", grid("inputs_gridLayout", 2, 1, 2, 1), VLINE),
        N(label_51, QLabel, "inputs_frame", grid("inputs_gridLayout", 0, 2), HEADER),
        N(line_26, QFrame, "inputs_frame", grid("inputs_gridLayout", 0, 7), VLINE),
        N(input2Mode_comboBox, QComboBox, "inputs_frame", grid("inputs_gridLayout", 3, 2), ""),
        N(input2Type_comboBox, QComboBox, "inputs_frame", grid("inputs_gridLayout", 3, 4), ADJUST),
        N(input2ColdTh_comboBox, QComboBox, "inputs_frame", grid("inputs_gridLayout", 3, 8),
          ADJUST),
        N(input1ColdTh_comboBox, QComboBox, "inputs_frame", grid("inputs_gridLayout", 2, 8),
          ADJUST),
        N(label_58, QLabel, "inputs_frame", grid("inputs_gridLayout", 0, 10),
          HEADER " maximumSize=160x16777215 minimumSize=160x0"),
        N(line_23, QFrame, "inputs_frame", grid("inputs_gridLayout", 2, 5, 2, 1), VLINE),
        N(input2ColdThValue_outer_frame, QFrame, "inputs_frame", grid("inputs_gridLayout", 3, 10),
          ""),
        N(horizontalLayout_6, QHBoxLayout, "input2ColdThValue_outer_frame",
          on("input2ColdThValue_outer_frame"), NO_MARGINS),
        N(input2ColdThValue_frame, QFrame, "input2ColdThValue_outer_frame",
          box("horizontalLayout_6", 0), ""),
        N(horizontalLayout_3, QHBoxLayout, "input2ColdThValue_frame", on("input2ColdThValue_frame"),
          NO_MARGINS),
        N(input2ColdThValue_label, QLabel, "input2ColdThValue_frame", box("horizontalLayout_3", 0),
          VALUE),
        N(input2ColdThValue_lineEdit, QLineEdit, "input2ColdThValue_frame",
          box("horizontalLayout_3", 1), VALUE_EDIT),

        // outputs frame
        N(outputs_frame, QFrame, "settings_widget", box("verticalLayout_11", 1), PANEL),
        N(verticalLayout_8, QVBoxLayout, "outputs_frame", on("outputs_frame"),
          "sizeConstraint=SetMinAndMaxSize"),
        N(outputs_gridLayout, QGridLayout, "verticalLayout_8", box("verticalLayout_8", 0),
          "sizeConstraint=SetMinAndMaxSize"),
        N(line_34, QFrame, "outputs_frame", grid("outputs_gridLayout", 0, 5), VLINE),
        N(label_43, QLabel, "outputs_frame", grid("outputs_gridLayout", 0, 2), HEADER),
        N(output2RealValue_label, QLabel, "outputs_frame", grid("outputs_gridLayout", 3, 8), VALUE),
        N(label_output2, QLabel, "outputs_frame", grid("outputs_gridLayout", 3, 0),
          CENTER " minimumSize=68x0"),
        N(line_38, QFrame, "outputs_frame", grid("outputs_gridLayout", 2, 5, 2, 1), VLINE),
        N(output2Source_comboBox, QComboBox, "outputs_frame", grid("outputs_gridLayout", 3, 2),
          ADJUST),
        N(label_output1, QLabel, "outputs_frame", grid("outputs_gridLayout", 2, 0),
          CENTER " minimumSize=68x0"),
        N(output2Readings_frame, QFrame, "outputs_frame", grid("outputs_gridLayout", 3, 4), ""),
        N(horizontalLayout_5, QHBoxLayout, "output2Readings_frame", on("output2Readings_frame"),
          NO_MARGINS),
        N(output2Readings_label, QLabel, "output2Readings_frame", box("horizontalLayout_5", 0),
          VALUE),
        N(output2Readings_lineEdit, QLineEdit, "output2Readings_frame",
          box("horizontalLayout_5", 1), VALUE_EDIT),
        N(line_32, QFrame, "outputs_frame", grid("outputs_gridLayout", 0, 3), VLINE),
        N(output1Source_comboBox, QComboBox, "outputs_frame", grid("outputs_gridLayout", 2, 2),
          ADJUST " sizePolicy=Minimum/Fixed"),
        N(label_48, QLabel, "outputs_frame", grid("outputs_gridLayout", 0, 0),
          HEADER " maximumSize=70x16777215 minimumSize=70x0"),
        N(line_33, QFrame, "outputs_frame", grid("outputs_gridLayout", 0, 7), VLINE),
        N(output1Readings_frame, QFrame, "outputs_frame", grid("outputs_gridLayout", 2, 4), ""),
        N(horizontalLayout_4, QHBoxLayout, "output1Readings_frame", on("output1Readings_frame"),
          NO_MARGINS),
        N(output1Readings_label, QLabel, "output1Readings_frame", box("horizontalLayout_4", 0),
          VALUE),
        N(output1Readings_lineEdit, QLineEdit, "output1Readings_frame",
          box("horizontalLayout_4", 1), VALUE_EDIT),
        N(line_31, QFrame, "outputs_frame", grid("outputs_gridLayout", 0, 1), VLINE),
        N(line_37, QFrame, "outputs_frame", grid("outputs_gridLayout", 2, 3, 2, 1), VLINE),
        N(output1RealValue_label, QLabel, "outputs_frame", grid("outputs_gridLayout", 2, 8), VALUE),
        N(line_36, QFrame, "outputs_frame", grid("outputs_gridLayout", 2, 1, 2, 1), VLINE),
        N(label_47, QLabel, "outputs_frame", grid("outputs_gridLayout", 0, 4),
          HEADER " maximumSize=250x16777215 minimumSize=250x0"),
        N(label_44, QLabel, "outputs_frame", grid("outputs_gridLayout", 0, 8),
          HEADER " maximumSize=160x16777215 minimumSize=160x0"),
        N(label_45, QLabel, "outputs_frame", grid("outputs_gridLayout", 0, 6),
          HEADER " maximumSize=300x16777215 minimumSize=300x0"),
        N(line_39, QFrame, "outputs_frame", grid("outputs_gridLayout", 2, 7, 2, 1), VLINE),
        N(line_35, QFrame, "outputs_frame", grid("outputs_gridLayout", 1, 0, 1, 9), HLINE),
        N(label_18, QLabel, "outputs_frame", grid("outputs_gridLayout", 2, 6), VALUE),
        N(label_25, QLabel, "outputs_frame", grid("outputs_gridLayout", 3, 6), VALUE),

        // limits frame
        N(minMax_frame, QFrame, "settings_widget", box("verticalLayout_11", 2), PANEL),
        N(verticalLayout_6, QVBoxLayout, "minMax_frame", on("minMax_frame"),
          "sizeConstraint=SetMinAndMaxSize"),
        N(minMax_gridLayout, QGridLayout, "verticalLayout_6", box("verticalLayout_6", 0), ""),
        N(minMax2_line1, QFrame, "minMax_frame", grid("minMax_gridLayout", 5, 1, 2, 1), VLINE),
        N(label_channel2_min, QLabel, "minMax_frame", grid("minMax_gridLayout", 5, 2), CENTER),
        N(input2Max_lineEdit, QLineEdit, "minMax_frame", grid("minMax_gridLayout", 6, 4),
          VALUE_EDIT),
        N(output1Max_lineEdit, QLineEdit, "minMax_frame", grid("minMax_gridLayout", 3, 8),
          VALUE_EDIT),
        N(line_53, QFrame, "minMax_frame", grid("minMax_gridLayout", 2, 5, 2, 1), VLINE),
        N(label_27, QLabel, "minMax_frame", grid("minMax_gridLayout", 3, 2), CENTER),
        N(line_8, QFrame, "minMax_frame", grid("minMax_gridLayout", 0, 1), VLINE),
        N(output2Min_lineEdit, QLineEdit, "minMax_frame", grid("minMax_gridLayout", 5, 8),
          VALUE_EDIT),
        N(label_14, QLabel, "minMax_frame", grid("minMax_gridLayout", 2, 6, 2, 1),
          CENTER " font=15 sizePolicy=Fixed/Preferred"),
        N(line_52, QFrame, "minMax_frame", grid("minMax_gridLayout", 0, 5), VLINE),
        N(line_11, QFrame, "minMax_frame", grid("minMax_gridLayout", 1, 0, 1, 9), HLINE),
        N(minMax2_line0, QFrame, "minMax_frame", grid("minMax_gridLayout", 4, 0, 1, 9), HLINE),
        N(label_channel2_separator, QLabel, "minMax_frame", grid("minMax_gridLayout", 5, 6, 2, 1),
          CENTER " font=15 sizePolicy=Fixed/Preferred"),
        N(line_9, QFrame, "minMax_frame", grid("minMax_gridLayout", 2, 3, 2, 1), VLINE),
        N(label_channel2_3, QLabel, "minMax_frame", grid("minMax_gridLayout", 5, 0, 2, 1), HEADER),
        N(label_32, QLabel, "minMax_frame", grid("minMax_gridLayout", 0, 2),
          HEADER " maximumSize=100x16777215"),
        N(label_7, QLabel, "minMax_frame", grid("minMax_gridLayout", 2, 0, 2, 1), HEADER),
        N(input2Min_lineEdit, QLineEdit, "minMax_frame", grid("minMax_gridLayout", 5, 4),
          VALUE_EDIT),
        N(label_28, QLabel, "minMax_frame", grid("minMax_gridLayout", 0, 4), HEADER),
        N(input1Max_lineEdit, QLineEdit, "minMax_frame", grid("minMax_gridLayout", 3, 4),
          VALUE_EDIT),
        N(output2Max_lineEdit, QLineEdit, "minMax_frame", grid("minMax_gridLayout", 6, 8),
          VALUE_EDIT),
        N(label_13, QLabel, "minMax_frame", grid("minMax_gridLayout", 0, 0),
          HEADER " maximumSize=70x16777215"),
        N(input1Min_lineEdit, QLineEdit, "minMax_frame", grid("minMax_gridLayout", 2, 4),
          VALUE_EDIT),
        N(line_12, QFrame, "minMax_frame", grid("minMax_gridLayout", 0, 3), VLINE),
        N(line_10, QFrame, "minMax_frame", grid("minMax_gridLayout", 2, 1, 2, 1), VLINE),
        N(label_channel2_max, QLabel, "minMax_frame", grid("minMax_gridLayout", 6, 2), CENTER),
        N(label_31, QLabel, "minMax_frame", grid("minMax_gridLayout", 0, 8), HEADER),
        N(minMax2_line2, QFrame, "minMax_frame", grid("minMax_gridLayout", 5, 3, 2, 1), VLINE),
        N(minMax2_line3, QFrame, "minMax_frame", grid("minMax_gridLayout", 5, 5, 2, 1), VLINE),
        N(label_26, QLabel, "minMax_frame", grid("minMax_gridLayout", 2, 2), CENTER),
        N(output1Min_lineEdit, QLineEdit, "minMax_frame", grid("minMax_gridLayout", 2, 8),
          VALUE_EDIT),
        N(line_55, QFrame, "minMax_frame", grid("minMax_gridLayout", 0, 7), VLINE),
        N(line_56, QFrame, "minMax_frame", grid("minMax_gridLayout", 2, 7, 2, 1), VLINE),
        N(minMax2_line4, QFrame, "minMax_frame", grid("minMax_gridLayout", 5, 7, 2, 1), VLINE),

        // error currents frame
        N(errors_frame, QFrame, "settings_widget", box("verticalLayout_11", 3), PANEL),
        N(verticalLayout_7, QVBoxLayout, "errors_frame", on("errors_frame"),
          "sizeConstraint=SetMinAndMaxSize"),
        N(errors_gridLayout, QGridLayout, "verticalLayout_7", box("verticalLayout_7", 0), ""),
        N(label_35, QLabel, "errors_frame", grid("errors_gridLayout", 5, 0), CENTER),
        N(line_13, QFrame, "errors_frame", grid("errors_gridLayout", 1, 0, 1, 3), HLINE),
        N(label_37, QLabel, "errors_frame", grid("errors_gridLayout", 0, 0), HEADER),
        N(label_41, QLabel, "errors_frame", grid("errors_gridLayout", 2, 0), CENTER),
        N(label_36, QLabel, "errors_frame", grid("errors_gridLayout", 4, 0), CENTER),
        N(errorMax_lineEdit, QLineEdit, "errors_frame", grid("errors_gridLayout", 4, 2),
          CENTER " sizePolicy=MinimumExpanding/Fixed"),
        N(line_19, QFrame, "errors_frame", grid("errors_gridLayout", 2, 5, 5, 1), VLINE),
        N(line_18, QFrame, "errors_frame", grid("errors_gridLayout", 0, 5), VLINE),
        N(errorSensor_lineEdit, QLineEdit, "errors_frame", grid("errors_gridLayout", 2, 2),
          CENTER " sizePolicy=MinimumExpanding/Fixed"),
        N(line_14, QFrame, "errors_frame", grid("errors_gridLayout", 0, 1), VLINE),
        N(line_17, QFrame, "errors_frame", grid("errors_gridLayout", 1, 4, 1, 3), HLINE),
        N(label_38, QLabel, "errors_frame", grid("errors_gridLayout", 0, 2), HEADER),
        N(label_33, QLabel, "errors_frame", grid("errors_gridLayout", 0, 4), "font=12"),
        N(label_39, QLabel, "errors_frame", grid("errors_gridLayout", 3, 0), CENTER),
        N(label_channel2, QLabel, "errors_frame", grid("errors_gridLayout", 0, 6), "font=12"),
        N(errorInput_lineEdit, QLineEdit, "errors_frame", grid("errors_gridLayout", 5, 2),
          CENTER " sizePolicy=MinimumExpanding/Fixed"),
        N(errorMin_lineEdit, QLineEdit, "errors_frame", grid("errors_gridLayout", 3, 2),
          CENTER " sizePolicy=MinimumExpanding/Fixed"),
        N(sensor1Indicator_layout, QHBoxLayout, "errors_gridLayout",
          grid("errors_gridLayout", 2, 4), ""),
        N(sensor1Indicator_label, QLabel, "errors_frame", box("sensor1Indicator_layout", 0),
          "maximumSize=20x20 scaledContents=true"),
        N(sesnor2Indicator_layout, QHBoxLayout, "errors_gridLayout",
          grid("errors_gridLayout", 2, 6), ""),
        N(sensor2Indicator_label, QLabel, "errors_frame", box("sesnor2Indicator_layout", 0),
          "maximumSize=20x20 scaledContents=true"),
        N(min1Indicator_layout, QHBoxLayout, "errors_gridLayout", grid("errors_gridLayout", 3, 4),
          ""),
        N(min1Indicator_label, QLabel, "errors_frame", box("min1Indicator_layout", 0),
          "maximumSize=20x20 scaledContents=true"),
        N(min2Indicator_layout, QHBoxLayout, "errors_gridLayout", grid("errors_gridLayout", 3, 6),
          ""),
        N(min2Indicator_label, QLabel, "errors_frame", box("min2Indicator_layout", 0),
          "maximumSize=20x20 scaledContents=true"),
        N(max1Indicator_layout, QHBoxLayout, "errors_gridLayout", grid("errors_gridLayout", 4, 4),
          ""),
        N(max1Indicator_label, QLabel, "errors_frame", box("max1Indicator_layout", 0),
          "maximumSize=20x20 scaledContents=true"),
        N(max2Indicator_layout, QHBoxLayout, "errors_gridLayout", grid("errors_gridLayout", 4, 6),
          ""),
        N(max2Indicator_label, QLabel, "errors_frame", box("max2Indicator_layout", 0),
          "maximumSize=20x20 scaledContents=true"),
        N(input1Indicator_layout, QHBoxLayout, "errors_gridLayout", grid("errors_gridLayout", 5, 4),
          ""),
        N(input1Indicator_label, QLabel, "errors_frame", box("input1Indicator_layout", 0),
          "maximumSize=20x20 scaledContents=true"),
        N(input2Indicator_layout, QHBoxLayout, "errors_gridLayout", grid("errors_gridLayout", 5, 6),
          ""),
        N(input2Indicator_label, QLabel, "errors_frame", box("input2Indicator_layout", 0),
          "maximumSize=20x20 scaledContents=true"),
        N(line_15, QFrame, "errors_frame", grid("errors_gridLayout", 2, 1, 4, 1), VLINE),
        N(line_16, QFrame, "errors_frame", grid("errors_gridLayout", 0, 3, 6, 1), VLINE),

        // ADC-error emulation frame
        N(debug_frame, QFrame, "settings_widget", box("verticalLayout_11", 4), PANEL),
        N(verticalLayout_21, QVBoxLayout, "debug_frame", on("debug_frame"), ""),
        N(horizontalLayout_7, QHBoxLayout, "verticalLayout_21", box("verticalLayout_21", 0), ""),
        N(label_30, QLabel, "debug_frame", box("horizontalLayout_7", 0), ""),
        N(startADCErrorEmulation_button, QPushButton, "debug_frame", box("horizontalLayout_7", 1),
          ""),
        N(stopADCErrorEmulation_button, QPushButton, "debug_frame", box("horizontalLayout_7", 2),
          ""),

        // action buttons, outside the scroll area
        N(buttonBox_layout, QHBoxLayout, "verticalLayout_4", box("verticalLayout_4", 1),
          "sizeConstraint=SetMinAndMaxSize"),
        N(reset_button, QPushButton, "settings_tab", box("buttonBox_layout", 0), ""),
        N(import_button, QPushButton, "settings_tab", box("buttonBox_layout", 1), ""),
        N(export_button, QPushButton, "settings_tab", box("buttonBox_layout", 2), ""),
        N(compareFile_button, QPushButton, "settings_tab", box("buttonBox_layout", 3), ""),
        N(compareFactory_button, QPushButton, "settings_tab", box("buttonBox_layout", 4), ""),
        N(restart_button, QPushButton, "settings_tab", box("buttonBox_layout", 6), ""),
        N(save_button, QPushButton, "settings_tab", box("buttonBox_layout", 7), ""),
        N(undo_button, QPushButton, "settings_tab", box("buttonBox_layout", 8), ""),

        // Page 2: state
        N(status_tab, QWidget, STACK, tab(2), ""),
        N(verticalLayout_3, QVBoxLayout, "status_tab", on("status_tab"), ""),
        N(status_scrollArea, QScrollArea, "status_tab", box("verticalLayout_3", 0),
          "frameShape=NoFrame widgetResizable=true"),
        N(status_widget, QWidget, VIEWPORT, scroll("status_scrollArea"), CONTENT),
        N(verticalLayout_12, QVBoxLayout, "status_widget", on("status_widget"), ""),

        // measurements
        N(frame, QFrame, "status_widget", box("verticalLayout_12", 0), PANEL),
        N(verticalLayout_5, QVBoxLayout, "frame", on("frame"), ""),
        N(gridLayout, QGridLayout, "verticalLayout_5", box("verticalLayout_5", 0), ""),
        N(label_6, QLabel, "frame", grid("gridLayout", 2, 0), CENTER " minimumSize=0x30"),
        N(label_10, QLabel, "frame", grid("gridLayout", 5, 0), CENTER " minimumSize=0x30"),
        N(label_11, QLabel, "frame", grid("gridLayout", 6, 0), CENTER " minimumSize=0x30"),
        N(label_8, QLabel, "frame", grid("gridLayout", 3, 0), CENTER " minimumSize=0x30"),
        N(line, QFrame, "frame", grid("gridLayout", 1, 0, 1, 5), HLINE),
        N(externalSensor1Resistance_label, QLabel, "frame", grid("gridLayout", 4, 2),
          CENTER " minimumSize=0x30"),
        N(label_9, QLabel, "frame", grid("gridLayout", 4, 0), CENTER " minimumSize=0x30"),
        N(label_channel2_2, QLabel, "frame", grid("gridLayout", 0, 4), HEADER " minimumSize=0x30"),
        N(label_3, QLabel, "frame", grid("gridLayout", 0, 0), HEADER " minimumSize=0x30"),
        N(externalSensor2Temperature_label, QLabel, "frame", grid("gridLayout", 3, 4),
          CENTER " minimumSize=0x30"),
        N(internalSensorTemperature2_label, QLabel, "frame", grid("gridLayout", 2, 4),
          CENTER " minimumSize=0x30"),
        N(label_4, QLabel, "frame", grid("gridLayout", 0, 2), HEADER " minimumSize=0x30"),
        N(internalSensorTemperature_label, QLabel, "frame", grid("gridLayout", 2, 2),
          CENTER " minimumSize=0x30"),
        N(line_2, QFrame, "frame", grid("gridLayout", 0, 1), VLINE),
        N(externalSensor1EMF_label, QLabel, "frame", grid("gridLayout", 5, 2),
          CENTER " minimumSize=0x30"),
        N(externalSensor2EMF_label, QLabel, "frame", grid("gridLayout", 5, 4),
          CENTER " minimumSize=0x30"),
        N(output1Current_label, QLabel, "frame", grid("gridLayout", 6, 2),
          CENTER " minimumSize=0x30"),
        N(output2Current_label, QLabel, "frame", grid("gridLayout", 6, 4),
          CENTER " minimumSize=0x30"),
        N(externalSensor1Temperature_label, QLabel, "frame", grid("gridLayout", 3, 2),
          CENTER " minimumSize=0x30"),
        N(line_4, QFrame, "frame", grid("gridLayout", 0, 3), VLINE),
        N(externalSensor2Resistance_label, QLabel, "frame", grid("gridLayout", 4, 4),
          CENTER " minimumSize=0x30"),
        N(label_63, QLabel, "frame", grid("gridLayout", 7, 0), CENTER " minimumSize=0x30"),
        N(externalSensor1State_label, QLabel, "frame", grid("gridLayout", 7, 2), CENTER),
        N(externalSensor2State_label, QLabel, "frame", grid("gridLayout", 7, 4), CENTER),
        N(line_3, QFrame, "frame", grid("gridLayout", 2, 1, 6, 1), VLINE " minimumSize=3x0"),
        N(line_5, QFrame, "frame", grid("gridLayout", 2, 3, 6, 1), VLINE),

        // errors
        N(frame_2, QFrame, "status_widget", box("verticalLayout_12", 1), PANEL),
        N(verticalLayout_13, QVBoxLayout, "frame_2", on("frame_2"), ""),
        N(gridLayout_2, QGridLayout, "verticalLayout_13", box("verticalLayout_13", 0), ""),
        N(input2Error_label, QLabel, "frame_2", grid("gridLayout_2", 2, 4),
          CENTER " minimumSize=0x30"),
        N(line_42, QFrame, "frame_2", grid("gridLayout_2", 2, 1, 2, 1), VLINE),
        N(label_60, QLabel, "frame_2", grid("gridLayout_2", 0, 0), HEADER " minimumSize=0x30"),
        N(label_21, QLabel, "frame_2", grid("gridLayout_2", 2, 0), CENTER " minimumSize=0x30"),
        N(line_7, QFrame, "frame_2", grid("gridLayout_2", 0, 1), VLINE),
        N(label_22, QLabel, "frame_2", grid("gridLayout_2", 3, 0), CENTER " minimumSize=0x30"),
        N(line_43, QFrame, "frame_2", grid("gridLayout_2", 2, 3, 2, 1), VLINE),
        N(label_channel2_errors, QLabel, "frame_2", grid("gridLayout_2", 0, 4),
          HEADER " minimumSize=0x30"),
        N(output1Error_label, QLabel, "frame_2", grid("gridLayout_2", 3, 2),
          CENTER " minimumSize=0x30"),
        N(line_6, QFrame, "frame_2", grid("gridLayout_2", 1, 0, 1, 5), HLINE),
        N(label_61, QLabel, "frame_2", grid("gridLayout_2", 0, 2), HEADER " minimumSize=0x30"),
        N(output2Error_label, QLabel, "frame_2", grid("gridLayout_2", 3, 4),
          CENTER " minimumSize=0x30"),
        N(input1Error_label, QLabel, "frame_2", grid("gridLayout_2", 2, 2),
          CENTER " minimumSize=0x30"),
        N(line_21, QFrame, "frame_2", grid("gridLayout_2", 0, 3), VLINE),

        // input calibration coefficients
        N(frame_5, QFrame, "status_widget", box("verticalLayout_12", 2),
          "frameShadow=Raised " PANEL),
        N(verticalLayout_16, QVBoxLayout, "frame_5", on("frame_5"), ""),
        N(gridLayout_4, QGridLayout, "verticalLayout_16", box("verticalLayout_16", 0), ""),
        N(label_5, QLabel, "frame_5", grid("gridLayout_4", 0, 0), HEADER " minimumSize=0x30"),
        N(label_12, QLabel, "frame_5", grid("gridLayout_4", 2, 0), CENTER " minimumSize=0x30"),
        N(line_45, QFrame, "frame_5", grid("gridLayout_4", 0, 3), VLINE),
        N(inputCalibrationCoef2_label, QLabel, "frame_5", grid("gridLayout_4", 2, 4),
          CENTER " minimumSize=0x30"),
        N(label_15, QLabel, "frame_5", grid("gridLayout_4", 0, 2), HEADER " minimumSize=0x30"),
        N(inputCalibrationCoef1_label, QLabel, "frame_5", grid("gridLayout_4", 2, 2),
          CENTER " minimumSize=0x30"),
        N(line_51, QFrame, "frame_5", grid("gridLayout_4", 2, 1, 2, 1), VLINE),
        N(inputCalibrationCoef3_label, QLabel, "frame_5", grid("gridLayout_4", 3, 2),
          CENTER " minimumSize=0x30"),
        N(inputCalibrationCoef4_label, QLabel, "frame_5", grid("gridLayout_4", 3, 4),
          CENTER " minimumSize=0x30"),
        N(label_channel2_calib, QLabel, "frame_5", grid("gridLayout_4", 0, 4),
          HEADER " minimumSize=0x30"),
        N(line_54, QFrame, "frame_5", grid("gridLayout_4", 2, 3, 2, 1), VLINE),
        N(line_20, QFrame, "frame_5", grid("gridLayout_4", 0, 1), VLINE),
        N(line_48, QFrame, "frame_5", grid("gridLayout_4", 1, 0, 1, 5), HLINE),
        N(label_24, QLabel, "frame_5", grid("gridLayout_4", 3, 0), CENTER " minimumSize=0x30"),

        // DAC coefficients
        N(frame_6, QFrame, "status_widget", box("verticalLayout_12", 3),
          "frameShadow=Raised " PANEL),
        N(verticalLayout_17, QVBoxLayout, "frame_6", on("frame_6"), ""),
        N(gridLayout_5, QGridLayout, "verticalLayout_17", box("verticalLayout_17", 0), ""),
        N(dacCalibrationCoef1_label, QLabel, "frame_6", grid("gridLayout_5", 2, 2),
          CENTER " minimumSize=0x30"),
        N(label_34, QLabel, "frame_6", grid("gridLayout_5", 2, 0), CENTER " minimumSize=0x30"),
        N(label_46, QLabel, "frame_6", grid("gridLayout_5", 3, 0), CENTER " minimumSize=0x30"),
        N(dacCalibrationCoef4_label, QLabel, "frame_6", grid("gridLayout_5", 3, 4),
          CENTER " minimumSize=0x30"),
        N(label_54, QLabel, "frame_6", grid("gridLayout_5", 0, 0), HEADER " minimumSize=0x30"),
        N(dacCalibrationCoef2_label, QLabel, "frame_6", grid("gridLayout_5", 3, 2),
          CENTER " minimumSize=0x30"),
        N(line_57, QFrame, "frame_6", grid("gridLayout_5", 1, 0, 1, 5), HLINE),
        N(label_channel2_adc, QLabel, "frame_6", grid("gridLayout_5", 0, 4),
          HEADER " minimumSize=0x30"),
        N(line_58, QFrame, "frame_6", grid("gridLayout_5", 0, 1), VLINE),
        N(line_59, QFrame, "frame_6", grid("gridLayout_5", 0, 3), VLINE),
        N(label_62, QLabel, "frame_6", grid("gridLayout_5", 0, 2), HEADER " minimumSize=0x30"),
        N(dacCalibrationCoef3_label, QLabel, "frame_6", grid("gridLayout_5", 2, 4),
          CENTER " minimumSize=0x30"),
        N(line_60, QFrame, "frame_6", grid("gridLayout_5", 2, 1, 2, 1), VLINE),
        N(line_61, QFrame, "frame_6", grid("gridLayout_5", 2, 3, 2, 1), VLINE),

        // ADC status and identification
        N(frame_7, QFrame, "status_widget", box("verticalLayout_12", 4),
          "frameShadow=Raised " PANEL),
        N(verticalLayout_18, QVBoxLayout, "frame_7", on("frame_7"), ""),
        N(adcStatus_label, QLabel, "frame_7", box("verticalLayout_18", 0), "minimumSize=0x20"),
        N(frame_3, QFrame, "status_widget", box("verticalLayout_12", 5), PANEL),
        N(formLayout, QFormLayout, "frame_3", on("frame_3"), ""),
        N(label_16, QLabel, "frame_3", form("formLayout", 1, "label"), ""),
        N(firmwareVersion_label, QLabel, "frame_3", form("formLayout", 1, "field"), SELECTABLE),
        N(deviceName_label, QLabel, "frame_3", form("formLayout", 2, "field"), SELECTABLE),
        N(label_17, QLabel, "frame_3", form("formLayout", 2, "label"), ""),

        // Page 3: help
        N(help_tab, QWidget, STACK, tab(3), ""),
        N(verticalLayout_9, QVBoxLayout, "help_tab", on("help_tab"), ""),
        N(help_scrollArea, QScrollArea, "help_tab", box("verticalLayout_9", 0),
          "frameShape=NoFrame widgetResizable=true"),
        N(help_widget, QWidget, VIEWPORT, scroll("help_scrollArea"), CONTENT),
        N(verticalLayout_15, QVBoxLayout, "help_widget", on("help_widget"), ""),
        N(openManual_label, QLabel, "help_widget", box("verticalLayout_15", 0),
          // the link in its text makes the label follow the mouse
          CENTER
          " font=12,bold=false maximumSize=16777215x30 mouseTracking=true openExternalLinks=true"),
        N(scheme_pixmap, QLabel, "help_widget", box("verticalLayout_15", 1), CENTER),

        // Page 4: about
        N(tab, QWidget, STACK, tab(4), ""),
        N(verticalLayout_19, QVBoxLayout, "tab", on("tab"), ""),
        N(scrollArea, QScrollArea, "tab", box("verticalLayout_19", 0), "widgetResizable=true"),
        N(scrollAreaWidgetContents, QWidget, VIEWPORT, scroll("scrollArea"), CONTENT),
        N(verticalLayout_20, QVBoxLayout, "scrollAreaWidgetContents",
          on("scrollAreaWidgetContents"), ""),
        N(frame_8, QFrame, "scrollAreaWidgetContents", box("verticalLayout_20", 0), PANEL),
        N(formLayout_2, QFormLayout, "frame_8", on("frame_8"), ""),
        N(label_29, QLabel, "frame_8", form("formLayout_2", 1, "label"), ""),
        N(appBuildDate_label, QLabel, "frame_8", form("formLayout_2", 1, "field"), SELECTABLE),
        N(label_64, QLabel, "frame_8", form("formLayout_2", 2, "label"), ""),
        N(appVersion_label, QLabel, "frame_8", form("formLayout_2", 2, "field"), SELECTABLE),

        // The log pane below the tabs.
        N(log_textBrowser, QTextBrowser, "splitter", pane(1),
          "font=11,families=Liberation Mono maximumSize=16777215x300"),
    };
    // Built once on first use. Every caller shares the same list.
    return table;
}
// clang-format on

struct Spacer {
    // The spacer's member name in Ui_MainWindow. It is used only as the data row's name.
    const char* name;
    // Spacers are not QObjects and carry no object name, so they are reached through a pointer to
    // the Ui_MainWindow member instead of a name search.
    QSpacerItem* Ui_MainWindow::*member;
    // A box place. Its index counts the layout's items in the same way as for widgets.
    QString place;
    // The size given to the spacer in the form. It is compared with QSpacerItem::sizeHint.
    QSize sizeHint;
    // The horizontal policy: Expanding for spacers that push sideways, Minimum for the vertical
    // ones.
    QSizePolicy::Policy horizontal;
    // The vertical policy. For vertical spacers it is the Expanding one.
    QSizePolicy::Policy vertical;
};

// clang-format off
const QList<Spacer>& spacerTable()
{
    using P = QSizePolicy;
    // For example, horizontalSpacer at index 0 and horizontalSpacer_2 at index 2 frame
    // connection_formLayout, which sits at index 1 of horizontalLayout. This matches the form
    // layout's place in the node table.
    static const QList<Spacer> table{
        {"horizontalSpacer", &Ui_MainWindow::horizontalSpacer, box("horizontalLayout", 0), {72, 20}, P::Expanding, P::Minimum},
        {"horizontalSpacer_2", &Ui_MainWindow::horizontalSpacer_2, box("horizontalLayout", 2), {71, 20}, P::Expanding, P::Minimum},
        {"horizontalSpacer_3", &Ui_MainWindow::horizontalSpacer_3, box("horizontalLayout_7", 3), {40, 20}, P::Expanding, P::Minimum},
        {"verticalSpacer", &Ui_MainWindow::verticalSpacer, box("verticalLayout_11", 5), {20, 72}, P::Minimum, P::Expanding},
        {"buttonBox_spacer", &Ui_MainWindow::buttonBox_spacer, box("buttonBox_layout", 5), {40, 20}, P::Expanding, P::Minimum},
        {"verticalSpacer_2", &Ui_MainWindow::verticalSpacer_2, box("verticalLayout_12", 6), {20, 40}, P::Minimum, P::Expanding},
        {"verticalSpacer_3", &Ui_MainWindow::verticalSpacer_3, box("verticalLayout_20", 1), {20, 285}, P::Minimum, P::Expanding},
    };
    return table;
}
// clang-format on

// ---------------------------------------------------------------------------------------------
// Texts, in the order in which the form sets them. The window title is set on "MainWindow";
// a page name stands for the title of its tab.

struct Text {
    // An object name. "MainWindow" stands for the window title, and a page name stands for its tab
    // title, as shownText resolves them.
    const char* target;
    // UTF-8 text. nullptr marks the manual link, whose text is checked against manualLinkPattern
    // instead of an exact string.
    const char* text;
};

const QList<Text>& textTable() {
    // The row order is significant: textsAreTranslated compares the sequence of translation
    // requests with this list entry by entry.
    static const QList<Text> table{
        {"MainWindow", "Vantel Tune Bench ZELK"},
        {"label_2", "Состояние:"},
        {"connectionState_label", "Отключено"},
        {"label", "Порт: "},
        {"connect_pushButton", "Подключиться"},
        {"connection_tab", "Подключение"},
        {"label_55", "Схема"},
        {"label_57", "Вход"},
        {"label_input2", "Вход 2"},
        {"label_input1", "Вход 1"},
        {"label_53", "Тип"},
        {"label_52", "Источник компенсации\nхолодного спая"},
        {"label_51", "Режим"},
        {"label_58", "Значение источника\nхолодного спая"},
        {"label_43", "Источник"},
        {"label_output2", "Выход 2"},
        {"label_output1", "Выход 1"},
        {"label_48", "Выход"},
        {"label_47", "Значение источника"},
        {"label_44", "Выходное\nзначение"},
        {"label_45", "Диапазон выходного\nсигнала"},
        {"label_18", "0-24 мА"},
        {"label_25", "0-24 мА"},
        {"label_channel2_min", "Минимум"},
        {"label_27", "Максимум"},
        {"label_14", "<=>"},
        {"label_channel2_separator", "<=>"},
        {"label_channel2_3", "2"},
        {"label_32", "Мин/Макс"},
        {"label_7", "1"},
        {"label_28", "Вход"},
        {"label_13", "Канал"},
        {"label_channel2_max", "Максимум"},
        {"label_31", "Выход, мА"},
        {"label_26", "Минимум"},
        {"label_35", "Ошибка АЦП"},
        {"label_37", "Ошибки входа"},
        {"label_41", "Отсутствие/повреждение датчика"},
        {"label_36", "Переход через верхний предел"},
        {"label_38", "Ток ошибки, мА"},
        {"label_33", "Канал 1"},
        {"label_39", "Переход через нижний предел"},
        {"label_channel2", "Канал 2"},
        {"label_30", "Эмуляция Ошибки АЦП:"},
        {"startADCErrorEmulation_button", "Запустить"},
        {"stopADCErrorEmulation_button", "Сбросить"},
        {"reset_button", "Сброс к настройкам по умолчанию"},
        {"import_button", "Импорт настроек"},
        {"export_button", "Экспорт настроек"},
        {"compareFile_button", "Сравнить с файлом…"},
        {"compareFactory_button", "Сравнить с заводскими"},
        {"restart_button", "Перезагрузить"},
        {"save_button", "Сохранить"},
        {"undo_button", "Отменить изменения"},
        {"settings_tab", "Настройки"},
        {"label_6", "Температура встроенного датчика"},
        {"label_10", "ЭДС внешнего датчика"},
        {"label_11", "Значение тока выхода"},
        {"label_8", "Температура с внешнего датчика"},
        {"label_9", "Сопротивление внешнего датчика"},
        {"label_channel2_2", "Канал 2"},
        {"label_3", "Источник"},
        {"label_4", "Канал 1"},
        {"label_63", "Состояние датчика"},
        {"label_60", "Ошибки"},
        {"label_21", "Ошибки входа"},
        {"label_22", "Ошибки выхода"},
        {"label_channel2_errors", "Ошибки канала 2"},
        {"label_61", "Ошибки канала 1"},
        {"label_5", "Коэффициенты калибровки"},
        {"label_12", "Опорное сопротивление (RTD)"},
        {"label_15", "Канал 1"},
        {"label_channel2_calib", "Канал 2"},
        {"label_24", "Опорное напряжение термопары"},
        {"label_34", "Коэффициент усиления ЦАП"},
        {"label_46", "Коэффициент сдвига ЦАП"},
        {"label_54", "Коэффициенты ЦАП"},
        {"label_channel2_adc", "Канал 2"},
        {"label_62", "Канал 1"},
        {"label_16", "Версия системного ПО:"},
        {"label_17", "Название устройства:"},
        {"status_tab", "Состояние"},
        {"openManual_label", nullptr}, // the manual link, checked on its own
        {"help_tab", "Помощь"},
        {"label_29", "Дата сборки программы:"},
        {"label_64", "Версия программы:"},
        {"tab", "О программе"},
    };
    return table;
}

// The link's target is a setting of the form; everything around it is fixed.
const QRegularExpression& manualLinkPattern() {
    // anchoredPattern makes the whole label text match, not just a part of it. The single capture
    // is the link target, an https address with no quotes, angle brackets or whitespace.
    // manualLink checks that it parses as a strict URL and that the rendered anchor points to it.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"re(<html><head/><body><p><a href="(https://[^"<>\s]+)"><span style=" text-decoration: underline; color:#2980b9;">)re"
        R"re(Открыть &quot;Руководство по эксплуатации&quot;</span></a></p></body></html>)re")));
    return pattern;
}

// Widgets whose text the program fills later: the form clears them, in this order.
const QStringList& clearedNames() {
    // textsCoverEveryTextWidget requires exactly 53 names, each naming a real text widget and
    // appearing in no other list. The translation and second-pass tests require each one to show
    // an empty text after the form sets it up.
    static const QStringList names{"input1ColdThValue_label",
                                   "input2ColdThValue_label",
                                   "output2RealValue_label",
                                   "output2Readings_label",
                                   "output1Readings_label",
                                   "output1RealValue_label",
                                   "input2Max_lineEdit",
                                   "output1Max_lineEdit",
                                   "output2Min_lineEdit",
                                   "input2Min_lineEdit",
                                   "input1Max_lineEdit",
                                   "output2Max_lineEdit",
                                   "input1Min_lineEdit",
                                   "output1Min_lineEdit",
                                   "errorInput_lineEdit",
                                   "sensor1Indicator_label",
                                   "sensor2Indicator_label",
                                   "min1Indicator_label",
                                   "min2Indicator_label",
                                   "max1Indicator_label",
                                   "max2Indicator_label",
                                   "input1Indicator_label",
                                   "input2Indicator_label",
                                   "externalSensor1Resistance_label",
                                   "externalSensor2Temperature_label",
                                   "internalSensorTemperature2_label",
                                   "internalSensorTemperature_label",
                                   "externalSensor1EMF_label",
                                   "externalSensor2EMF_label",
                                   "output1Current_label",
                                   "output2Current_label",
                                   "externalSensor1Temperature_label",
                                   "externalSensor2Resistance_label",
                                   "externalSensor1State_label",
                                   "externalSensor2State_label",
                                   "input2Error_label",
                                   "output1Error_label",
                                   "output2Error_label",
                                   "input1Error_label",
                                   "inputCalibrationCoef2_label",
                                   "inputCalibrationCoef1_label",
                                   "inputCalibrationCoef3_label",
                                   "inputCalibrationCoef4_label",
                                   "dacCalibrationCoef1_label",
                                   "dacCalibrationCoef4_label",
                                   "dacCalibrationCoef2_label",
                                   "dacCalibrationCoef3_label",
                                   "adcStatus_label",
                                   "firmwareVersion_label",
                                   "deviceName_label",
                                   "scheme_pixmap",
                                   "appBuildDate_label",
                                   "appVersion_label"};
    return names;
}

// Text widgets the text routine leaves alone.
const QStringList& untouchedNames() {
    // secondTextPassResetsExactlyTheFormTexts puts a text into these widgets and then checks that
    // retranslateUi keeps it.
    static const QStringList names{"errorSensor_lineEdit",       "errorMin_lineEdit",
                                   "errorMax_lineEdit",          "input1ColdThValue_lineEdit",
                                   "input2ColdThValue_lineEdit", "output1Readings_lineEdit",
                                   "output2Readings_lineEdit"};
    return names;
}

// ---------------------------------------------------------------------------------------------

// Objects that Qt's own widgets make for themselves (a tab bar's scroll buttons, the main
// window's layout, the scroll areas' viewports).
bool isQtInternal(const QObject* object) {
    // An unnamed object counts as internal. So noOtherObjects, initialState,
    // textsCoverEveryTextWidget and secondChannel inspect named objects only, apart from the
    // Qt-prefixed names, tab bar children and the main window's own layout.
    return object->objectName().isEmpty() ||
           object->objectName().startsWith(QLatin1String("qt_")) ||
           qobject_cast<const QTabBar*>(object->parent()) ||
           (qobject_cast<const QLayout*>(object) &&
            qobject_cast<const QMainWindow*>(object->parent()));
}

// Text shown by a text target of the table.
QString shownText(const QMainWindow& window, const Ui_MainWindow& ui, const QString& target) {
    // The title belongs to the window itself, which the child search below does not return.
    if (target == QLatin1String("MainWindow"))
        return window.windowTitle();
    // findChild searches recursively and yields nullptr for an unknown name. In that case the
    // checks below all fail, and the result is a "<no text target>" text that never equals an
    // expected text.
    QObject* object = window.findChild<QObject*>(target);
    // Labels, buttons and line edits are tried in turn. QAbstractButton covers every push button
    // in the form.
    if (auto label = qobject_cast<QLabel*>(object))
        return label->text();
    if (auto button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    if (auto edit = qobject_cast<QLineEdit*>(object))
        return edit->text();
    // A plain widget counts only when it is one of the tab widget's pages. Its shown text is then
    // its tab's title, and indexOf returns -1 for anything else.
    if (auto page = qobject_cast<QWidget*>(object); page && ui.tabWidget->indexOf(page) >= 0)
        return ui.tabWidget->tabText(ui.tabWidget->indexOf(page));
    return QStringLiteral("<no text target %1>").arg(target);
}

// Sets the text of labels, buttons and line edits. Any other widget, including tab pages, is left
// untouched without a message.
void setShownText(QObject* object, const QString& text) {
    if (auto label = qobject_cast<QLabel*>(object))
        label->setText(text);
    else if (auto button = qobject_cast<QAbstractButton*>(object))
        button->setText(text);
    else if (auto edit = qobject_cast<QLineEdit*>(object))
        edit->setText(text);
}

// Records every translation request and the form's state at that moment; answers requests of
// the form's context with a marked text, so that a shown text tells where it came from.
class RecordingTranslator : public QTranslator {
public:
    // One recorded request for a text in the MainWindow context, with the form's state at that
    // moment.
    struct Call {
        // The source text as asked for. For the manual link this is the whole HTML string.
        QString source;
        // True when the form passed a disambiguation comment, that is, when the pointer was not
        // null.
        bool disambiguated;
        // The tab widget's current index when the text was requested.
        int currentPage;
        // Whether the window's central widget was already the form's centralwidget at that moment.
        bool centralInstalled;
    };

    // Keeps plain pointers. The window and form must outlive the translator, and the form's
    // tabWidget member must be set before the first MainWindow text is requested, since translate
    // reads it.
    RecordingTranslator(const QMainWindow* window, const Ui_MainWindow* ui)
        : window_(window)
        , ui_(ui) {}

    // With no file loaded, the base class would report the translator as empty. Returning false
    // makes it always report that it has content.
    bool isEmpty() const override { return false; }

    // Texts of other contexts are listed and answered with a null string, which
    // QCoreApplication::translate treats as no translation, so the source text is used.
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int) const override {
        if (qstrcmp(context, "MainWindow") != 0) {
            otherContexts.append(QString::fromUtf8(sourceText));
            return {};
        }
        // Records the request together with a snapshot of the form's state, so the test can tell
        // when the form asked for each text.
        calls.append({QString::fromUtf8(sourceText), disambiguation != nullptr,
                      ui_->tabWidget->currentIndex(),
                      window_->centralWidget() == ui_->centralwidget});
        // A wrapped text proves that the shown text went through translation. For example, a
        // source "Сохранить" is shown as "[Сохранить]", while a text set directly would appear
        // bare.
        return marked(QString::fromUtf8(sourceText));
    }

    // Puts the text in square brackets. The test removes these again with mid(1) and chopped(1)
    // when it reads back the link text.
    static QString marked(const QString& text) {
        return QStringLiteral("[") + text + QStringLiteral("]");
    }

    // Declared mutable because QTranslator::translate is a const member.
    mutable QList<Call> calls;
    // Source texts requested under any context other than MainWindow. These get no translation.
    mutable QStringList otherContexts;

private:
    const QMainWindow* window_;
    const Ui_MainWindow* ui_;
};

// Records which object received which child, in order, while the form is built.
class ChildRecorder : public QObject {
public:
    // Installed on the application, so it sees the ChildAdded events of every object while the
    // form is built. QPointer turns entries into null when an object is later deleted. Returning
    // false lets every event continue normally.
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded)
            events.append(qMakePair(QPointer<QObject>(receiver),
                                    QPointer<QObject>(static_cast<QChildEvent*>(event)->child())));
        return false;
    }
    // Pairs of receiver and added child, in the order the events arrived.
    QList<QPair<QPointer<QObject>, QPointer<QObject>>> events;
};

// A window with the form built on it.
struct Form {
    // The form is built in the constructor body, after both members exist, so every Form is ready
    // to use once made.
    Form() { ui.setupUi(&window); }
    QMainWindow window;
    // Value-initialisation sets every member pointer to null before setupUi assigns them.
    Ui_MainWindow ui{};
};

} // namespace

// QtTest runs these slots in declaration order. Each _data slot supplies the rows for the slot of
// the same name, and initTestCase and cleanupTestCase frame the whole run.
class TestForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void windowName_data();
    void windowName();
    void window();
    void splitterAndTabs();
    void logPane();

    void objects_data();
    void objects();
    void noOtherObjects();
    void creationOrder();
    void spacers_data();
    void spacers();
    void initialState();

    void texts_data();
    void texts();
    void textsAreTranslated();
    void textsCoverEveryTextWidget();
    void secondTextPassResetsExactlyTheFormTexts();
    void manualLink();

    void secondChannel();

private:
    // The form shared by the tests that only read it. It is never shown. Tests that change a form,
    // show it or record its construction build their own.
    std::unique_ptr<Form> form_;
};

void TestForm::initTestCase() {
    form_ = std::make_unique<Form>();
}

void TestForm::cleanupTestCase() {
    form_.reset();
}

// setupUi names an unnamed window "MainWindow". A null string and an empty string both count as
// unnamed, and an existing name is kept.
void TestForm::windowName_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unnamed") << QString() << QStringLiteral("MainWindow");
    QTest::newRow("empty name") << QStringLiteral("") << QStringLiteral("MainWindow");
    QTest::newRow("named") << QStringLiteral("someWindow") << QStringLiteral("someWindow");
}

void TestForm::windowName() {
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QMainWindow window;
    window.setObjectName(given);
    Ui_MainWindow ui{};
    ui.setupUi(&window);
    QCOMPARE(window.objectName(), expected);
}

void TestForm::window() {
    const QMainWindow& window = form_->window;
    // The size the form gives the window before it is shown.
    QCOMPARE(window.size(), QSize(1302, 900));
    QCOMPARE(window.centralWidget(), form_->ui.centralwidget);
    // The form adds no menu bar.
    QVERIFY(window.menuWidget() == nullptr);

    // Base and Window are white in all three groups; every other entry follows the application.
    const QPalette palette = window.palette();
    // Every colour group and every role is checked. isBrushSet tells apart the entries the form
    // set from those inherited from the application palette.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            const bool white = r == QPalette::Base || r == QPalette::Window;
            QVERIFY2(palette.isBrushSet(g, r) == white,
                     qPrintable(QStringLiteral("group %1 role %2").arg(group).arg(role)));
            if (white) {
                // The two set brushes must be solid and opaque white in every group.
                QCOMPARE(palette.brush(g, r).style(), Qt::SolidPattern);
                QCOMPARE(palette.brush(g, r).color(), QColor(255, 255, 255, 255));
            }
        }
    }
}

void TestForm::splitterAndTabs() {
    const Ui_MainWindow& ui = form_->ui;
    QCOMPARE(ui.splitter->orientation(), Qt::Vertical);
    QCOMPARE(ui.splitter->handleWidth(), 10);
    QCOMPARE(ui.splitter->count(), 2);
    QCOMPARE(ui.splitter->widget(0), ui.tabWidget);
    QCOMPARE(ui.splitter->widget(1), ui.log_textBrowser);
    // Both panes keep the default ability to be collapsed by dragging the splitter handle.
    QVERIFY(ui.splitter->isCollapsible(0));
    QVERIFY(ui.splitter->isCollapsible(1));

    const QList<QWidget*> pages{ui.connection_tab, ui.settings_tab, ui.status_tab, ui.help_tab,
                                ui.tab};
    QCOMPARE(ui.tabWidget->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(ui.tabWidget->widget(i), pages[i]);
    // Setup ends with the settings page current, although texts are requested while page 0 is
    // current.
    QCOMPARE(ui.tabWidget->currentIndex(), 1);
    QCOMPARE(ui.tabWidget->currentWidget(), ui.settings_tab);
}

void TestForm::logPane() {
    const QTextBrowser* log = form_->ui.log_textBrowser;
    // A width of kMax means the form limits only the height, to 300.
    QCOMPARE(log->maximumSize(), QSize(kMax, 300));
    QCOMPARE(log->font().families(), QStringList{QStringLiteral("Liberation Mono")});
    QCOMPARE(log->font().pointSize(), 11);
    // The log starts with an empty document.
    QVERIFY(log->document()->isEmpty());

    // However the splitter is dragged, the log pane stays at most 300 pixels high.
    Form form;
    // A separate shown form is used, since layout and size limits apply only to a shown, exposed
    // window. The shared form stays hidden.
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    // Asks for all space to go to the log. The splitter gives the pane no more than its maximum
    // height, and the rest is left to the tab pane.
    form.ui.splitter->setSizes({0, 5000});
    // Lets pending layout requests run before the heights are read.
    QCoreApplication::processEvents();
    QVERIFY(form.ui.log_textBrowser->height() <= 300);
    // The log pane is not collapsed to zero either.
    QVERIFY(form.ui.log_textBrowser->height() > 0);
}

void TestForm::objects_data() {
    QTest::addColumn<int>("row");
    // One data row per node, named after the object. The row index is passed so the test reads the
    // whole node.
    for (int i = 0; i < nodeTable().size(); ++i)
        QTest::newRow(nodeTable()[i].name) << i;
}

void TestForm::objects() {
    QFETCH(int, row);
    const Node& node = nodeTable()[row];
    const QMainWindow& window = form_->window;
    const QString name = QString::fromLatin1(node.name);

    // findChildren searches the whole tree by name. Exactly one match is required, so a duplicate
    // name fails here.
    const QList<QObject*> found = window.findChildren<QObject*>(name);
    QCOMPARE(found.size(), 1);
    QObject* object = found.first();
    // The member pointer must be the same object that the name search found.
    QCOMPARE(node.member(form_->ui), object);
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()),
             QString::fromLatin1(node.className));
    // Checked first so that the parent's name can be read without a null dereference.
    QVERIFY(object->parent() != nullptr);
    QCOMPARE(object->parent()->objectName(), QString::fromLatin1(node.parent));
    QCOMPARE(placeOf(object), node.place);

    // Widgets are compared property by property. Every non-widget node in the table is a layout
    // and is compared by layoutLook.
    const QString look = object->isWidgetType() ? widgetLook(static_cast<QWidget*>(object))
                                                : layoutLook(static_cast<QLayout*>(object));
    // Splits only at a space that is followed by a word and '=', so values containing spaces stay
    // whole. For example, "a=1 b=x y c=2" splits into "a=1", "b=x y" and "c=2".
    static const QRegularExpression nextProperty(QStringLiteral(" (?=\\w+=)"));
    QStringList expected = QString::fromLatin1(node.look).split(nextProperty, Qt::SkipEmptyParts);
    // Sorted like widgetLook's and layoutLook's output. An empty look splits into no items, which
    // joins back to the empty string.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(look, expected.join(QLatin1Char(' ')));
}

// Every named, non-internal object under the window must appear in the node table. Spacers are not
// objects and are covered by the spacer table.
void TestForm::noOtherObjects() {
    QSet<QString> known;
    for (const Node& node : nodeTable())
        known.insert(QString::fromLatin1(node.name));
    QStringList unknown;
    for (const QObject* object : form_->window.findChildren<QObject*>()) {
        if (!isQtInternal(object) && !known.contains(object->objectName()))
            unknown << object->objectName();
    }
    QCOMPARE(unknown, QStringList());
}

void TestForm::creationOrder() {
    // Objects made with their parent announce themselves to it at once; pages, content widgets
    // and nested layouts are made without one and adopted later, so they are left out here.
    QStringList expected;
    QSet<QString> ordered;
    for (const Node& node : nodeTable()) {
        // Pages and scroll contents are recognised by their place prefix.
        const bool adopted = node.place.startsWith(QLatin1String("tab:")) ||
                             node.place.startsWith(QLatin1String("scroll:"));
        // A layout whose place is not "on:" is a nested one. For example, verticalLayout
        // ("on:centralwidget") stays in the list, while connection_formLayout
        // ("box:horizontalLayout:1") is left out.
        const bool nestedLayout = QByteArray(node.className).endsWith("Layout") &&
                                  !node.place.startsWith(QLatin1String("on:"));
        if (!adopted && !nestedLayout) {
            expected << QString::fromLatin1(node.name);
            ordered.insert(QString::fromLatin1(node.name));
        }
    }

    ChildRecorder recorder;
    QMainWindow window;
    Ui_MainWindow ui{};
    // The filter is on the application only for the duration of setupUi, so later events on other
    // objects are not recorded.
    qApp->installEventFilter(&recorder);
    ui.setupUi(&window);
    qApp->removeEventFilter(&recorder);

    QStringList actual;
    QSet<QString> seen;
    for (const auto& [receiver, child] : recorder.events) {
        // Skips deleted objects, and announcements to a parent the child has since left, so only
        // events to the object's final parent count.
        if (!receiver || !child || child->parent() != receiver)
            continue;
        const QString name = child->objectName();
        // Only the first announcement of each name is kept, and only names from the expected list.
        if (ordered.contains(name) && !seen.contains(name)) {
            seen.insert(name);
            actual << name;
        }
    }
    // The result lists the names in the order the objects were first announced to their final
    // parent.
    QCOMPARE(actual, expected);
}

void TestForm::spacers_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < spacerTable().size(); ++i)
        QTest::newRow(spacerTable()[i].name) << i;
}

void TestForm::spacers() {
    QFETCH(int, row);
    const Spacer& spacer = spacerTable()[row];
    // Reads the spacer through the pointer to member. It must have been set by setupUi.
    QSpacerItem* item = form_->ui.*spacer.member;
    QVERIFY(item != nullptr);
    const QLayout* holder = holderOf(&form_->window, item);
    QVERIFY(holder != nullptr);
    // The spacer's index in its box must match the table's place text.
    QCOMPARE(positionIn(holder, item, nullptr), spacer.place);
    QCOMPARE(item->sizeHint(), spacer.sizeHint);
    QCOMPARE(item->sizePolicy().horizontalPolicy(), spacer.horizontal);
    QCOMPARE(item->sizePolicy().verticalPolicy(), spacer.vertical);
}

// Uses a fresh form that is never shown. Every named widget must have the plain initial state
// checked below, and the findings are collected so that one failure lists them all.
void TestForm::initialState() {
    Form form;
    QStringList wrong;
    for (QWidget* widget : form.window.findChildren<QWidget*>()) {
        if (isQtInternal(widget))
            continue;
        const QString name = widget->objectName();
        // The tab widget explicitly hides the pages that are not current, so pages are exempt from
        // the hidden check.
        const bool page = form.ui.tabWidget->indexOf(widget) >= 0;
        if (!widget->isEnabled())
            wrong << name + QStringLiteral(" disabled");
        // isHidden reports an explicit hide, not whether the widget is on screen. In a window that
        // was never shown, isVisible would be false for every widget.
        if (widget->isHidden() && !page)
            wrong << name + QStringLiteral(" hidden");
        if (!widget->toolTip().isEmpty() || !widget->statusTip().isEmpty() ||
            !widget->whatsThis().isEmpty())
            wrong << name + QStringLiteral(" has help texts");
        if (!widget->styleSheet().isEmpty())
            wrong << name + QStringLiteral(" has a style sheet");
        if (auto combo = qobject_cast<QComboBox*>(widget);
            combo && (combo->count() != 0 || combo->isEditable()))
            wrong << name + QStringLiteral(" has items or is editable");
        if (auto edit = qobject_cast<QLineEdit*>(widget);
            edit && (edit->validator() || !edit->placeholderText().isEmpty()))
            wrong << name + QStringLiteral(" has a validator or placeholder");
        // Only a set picture counts. The cleared scheme_pixmap label must start without one.
        if (auto label = qobject_cast<QLabel*>(widget); label && !label->pixmap().isNull())
            wrong << name + QStringLiteral(" has a picture");
        if (auto button = qobject_cast<QPushButton*>(widget); button && button->isCheckable())
            wrong << name + QStringLiteral(" is checkable");
    }
    QCOMPARE(wrong, QStringList());
}

void TestForm::texts_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    for (const Text& text : textTable()) {
        // The manual link row has no fixed text and is checked by manualLink instead.
        if (text.text)
            QTest::newRow(text.target)
                << QString::fromLatin1(text.target) << QString::fromUtf8(text.text);
    }
}

void TestForm::texts() {
    QFETCH(QString, target);
    QFETCH(QString, expected);
    // Resolves the target through shownText, so titles, tab titles and widget texts are all
    // compared the same way.
    QCOMPARE(shownText(form_->window, form_->ui, target), expected);
    // findChild with a QLabel type yields null for buttons, pages and the window title, so the
    // rich-text check applies to labels only.
    if (auto label = form_->window.findChild<QLabel*>(target)) {
        // Captions show as plain text, "<=>" included.
        QVERIFY(!Qt::mightBeRichText(label->text()));
    }
}

void TestForm::textsAreTranslated() {
    // Builds its own form so the shared one keeps its plain texts. The translator is installed
    // only while setupUi runs.
    QMainWindow window;
    Ui_MainWindow ui{};
    RecordingTranslator translator(&window, &ui);
    QVERIFY(QCoreApplication::installTranslator(&translator));
    ui.setupUi(&window);
    QCoreApplication::removeTranslator(&translator);

    // Every fixed text is asked for once, in the form's order, without disambiguation, after
    // the tree stands with its central widget and before the settings page is made current.
    QStringList expected;
    // The link's expected source is its shown text with the brackets that marked added removed.
    // mid(1) drops the leading bracket, and chopped(1) drops the trailing one.
    for (const Text& text : textTable())
        expected << (text.text ? QString::fromUtf8(text.text)
                               : ui.openManual_label->text().mid(1).chopped(1));
    const auto linkRow =
        std::find_if(textTable().begin(), textTable().end(), [](const Text& t) { return !t.text; });
    const QString link = expected.at(int(linkRow - textTable().begin()));
    QVERIFY2(manualLinkPattern().match(link).hasMatch(), qPrintable(link));
    QStringList asked;
    for (const auto& call : translator.calls) {
        asked << call.source;
        QVERIFY(!call.disambiguated);
        // Texts are requested while page 0 is current. Setup therefore makes the settings page
        // current only after the texts are set.
        QCOMPARE(call.currentPage, 0);
        // The central widget was already installed when each text was requested.
        QVERIFY(call.centralInstalled);
    }
    QCOMPARE(asked, expected);
    // Setup still ends on the settings page.
    QCOMPARE(ui.tabWidget->currentIndex(), 1);
    // Each fixed text is shown in its marked form, so none was set directly without passing
    // through translation.
    for (const Text& text : textTable()) {
        if (text.text) {
            QCOMPARE(shownText(window, ui, QString::fromLatin1(text.target)),
                     RecordingTranslator::marked(QString::fromUtf8(text.text)));
        }
    }

    // Cleared widgets get the empty text directly: a translated empty text would be marked.
    for (const QString& name : clearedNames())
        QCOMPARE(shownText(window, ui, name), QString());
}

void TestForm::textsCoverEveryTextWidget() {
    // The count guards the list against additions or removals that go unnoticed.
    QCOMPARE(clearedNames().size(), 53);
    QStringList named;
    for (const Text& text : textTable())
        named << QString::fromLatin1(text.target);
    // Gathers every name that any of the three lists claims, so each can be counted.
    named << clearedNames() << untouchedNames();

    QStringList textWidgets;
    for (const QWidget* widget : form_->window.findChildren<QWidget*>()) {
        if (!isQtInternal(widget) &&
            (qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
             qobject_cast<const QLineEdit*>(widget)))
            textWidgets << widget->objectName();
    }
    // Each text widget must be claimed exactly once: a widget missing from every list, or named in
    // two lists, fails.
    for (const QString& name : std::as_const(textWidgets))
        QVERIFY2(named.count(name) == 1, qPrintable(name));
    // The reverse check: every cleared and untouched name must belong to an existing text widget.
    for (const QString& name : clearedNames() + untouchedNames())
        QVERIFY2(textWidgets.contains(name), qPrintable(name));
}

void TestForm::secondTextPassResetsExactlyTheFormTexts() {
    // Every named label, button and line edit is first given a dummy text, to see which of them
    // retranslateUi resets.
    Form form;
    const QString filled = QStringLiteral("filled");
    for (QWidget* widget : form.window.findChildren<QWidget*>()) {
        if (!isQtInternal(widget))
            setShownText(widget, filled);
    }
    // A changed title, so the check shows that retranslateUi sets the window title again.
    form.window.setWindowTitle(QStringLiteral("Vantel Tune Bench ZELK - Версия 1"));

    // Runs the form's text routine a second time, on an already built form.
    form.ui.retranslateUi(&form.window);

    // Every table text is back. The link row only has to match the pattern, because its target is
    // a form setting.
    for (const Text& text : textTable()) {
        const QString shown = shownText(form.window, form.ui, QString::fromLatin1(text.target));
        if (text.text)
            QCOMPARE(shown, QString::fromUtf8(text.text));
        else
            QVERIFY(manualLinkPattern().match(shown).hasMatch());
    }
    // Cleared widgets are emptied again by the second pass.
    for (const QString& name : clearedNames())
        QCOMPARE(shownText(form.window, form.ui, name), QString());
    // Untouched widgets keep the text given to them, so the program's values survive a second text
    // pass.
    for (const QString& name : untouchedNames())
        QCOMPARE(shownText(form.window, form.ui, name), filled);
}

void TestForm::manualLink() {
    const QLabel* label = form_->ui.openManual_label;
    const QRegularExpressionMatch match = manualLinkPattern().match(label->text());
    QVERIFY2(match.hasMatch(), qPrintable(label->text()));
    // StrictMode rejects captures that are not well formed as URLs.
    QVERIFY(QUrl(match.captured(1), QUrl::StrictMode).isValid());
    QVERIFY(label->openExternalLinks());
    // With AutoText, QLabel decides by Qt::mightBeRichText, so the text must be detected as rich
    // text to render as a link.
    QCOMPARE(label->textFormat(), Qt::AutoText);
    QVERIFY(Qt::mightBeRichText(label->text()));

    // As the label renders it: the title in straight quotation marks, underlined, in blue.
    QTextDocument document;
    // Parses the same HTML the label renders. The &quot; entities become straight quotation marks.
    document.setHtml(label->text());
    QCOMPARE(document.toPlainText(), QStringLiteral("Открыть \"Руководство по эксплуатации\""));
    const QTextBlock block = document.firstBlock();
    QVERIFY(block.isValid());
    // The link text is the first fragment of the first block, and its character format carries the
    // anchor.
    const QTextCharFormat format = block.begin().fragment().charFormat();
    QVERIFY(format.isAnchor());
    QCOMPARE(format.anchorHref(), match.captured(1));
    QVERIFY(format.fontUnderline());
    // This is the colour the span's style sets in the HTML.
    QCOMPARE(format.foreground().color(), QColor(0x29, 0x80, 0xb9));
}

void TestForm::secondChannel() {
    Form form;
    QSet<QWidget*> set;
    // Each name supplied by secondChannelWidgets must name an existing widget that lies under the
    // settings page or the status page.
    for (const QString& name : secondChannelWidgets()) {
        auto widget = form.window.findChild<QWidget*>(name);
        QVERIFY2(widget != nullptr, qPrintable(name));
        QVERIFY2(form.ui.settings_tab->isAncestorOf(widget) ||
                     form.ui.status_tab->isAncestorOf(widget),
                 qPrintable(name));
        set.insert(widget);
    }
    // The set removes duplicates, so the list must name 47 different widgets.
    QCOMPARE(set.size(), 47);

    // Hiding the set hides those widgets and what they hold, nothing else: every line, header
    // and channel-1 widget stays, and the widgets inside the two containers keep their own state.
    for (QWidget* widget : std::as_const(set))
        widget->setVisible(false);
    // Every named widget on both pages is checked after the set is hidden.
    for (QWidget* page : {form.ui.settings_tab, form.ui.status_tab}) {
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            if (isQtInternal(widget))
                continue;
            bool inSet = false;
            // Walks up from the widget to the page, and stops there, noting whether the widget or
            // any ancestor below the page is in the set.
            for (QWidget* w = widget; w && w != page; w = w->parentWidget())
                inSet = inSet || set.contains(w);
            // isVisibleTo(page) is false exactly when the widget or an ancestor below the page is
            // hidden. So hiding the set must hide its members and their contents, and nothing
            // else.
            QVERIFY2(widget->isVisibleTo(page) == !inSet, qPrintable(widget->objectName()));
            // isHidden reports only the widget's own flag. Only the set's members themselves carry
            // it, and their contents stay unflagged.
            QVERIFY2(widget->isHidden() == set.contains(widget), qPrintable(widget->objectName()));
        }
    }
}

// QTEST_MAIN creates the application object that the widgets need and runs the TestForm slots.
QTEST_MAIN(TestForm)
#include "test_form.moc"
