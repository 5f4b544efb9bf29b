/*
 * Drives a TZarnLinkLabel with synthetic mouse and key events and checks what it paints, how it
 * sizes itself, what it reports to accessibility tools and which addresses it opens. Most tests
 * build a TLabelFixture, change its label and compare geometry or pixels read back from the
 * backdrop; those that send input call Show() first. An opened http link comes back to the test
 * object through a URL handler and is recorded in FOpened, which init() empties before each test
 * or data row. Expected sizes and text pixels are computed from the label's own font, so they
 * follow whichever font the machine provides.
 */
#include <QAccessible>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPainter>
#include <QtTest>

#include "Common/CommUnits/ZarnLinkLabel.h"
#include "ControlPixels.h"
#include "platform/Cp936.h"

namespace {

// The three colours have to differ from one another and from the black that FrameDots() counts,
// because a state is recognised by the colour of its pixels alone.
const QColor kFontColour(0, 0, 128), kOverColour(200, 0, 0), kDownColour(0, 140, 0);
const QString kLink = QStringLiteral("http://127.0.0.1:8808/news.html");

// Counts the presses of one key that reach a widget.
class TKeyWitness : public QObject {
public:
    // The witness has no parent and can live on a test's stack; Qt drops an event filter by itself
    // when the filter object is destroyed.
    TKeyWitness(QWidget* watched, int key) : FKey(key) { watched->installEventFilter(this); }
    int Seen = 0;

protected:
    // Runs before the watched widget handles the event. A key taken by a shortcut reaches the
    // widget at most as a ShortcutOverride event, which is another type and isn't counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == FKey)
            ++Seen;
        // Returning false passes the event on, so counting doesn't change what the widget does.
        return false;
    }

private:
    const int FKey;
};

// A label over a plain parent, in navy with red for hover and green for
// pressed, beside a line edit that can hold the focus.
struct TLabelFixture {
    // Declared first because the initialisers of Edit and Label take its address. It is their
    // parent and deletes them.
    TBackdrop Backdrop;
    QLineEdit* Edit = new QLineEdit(&Backdrop);
    TZarnLinkLabel* Label = new TZarnLinkLabel(&Backdrop);
    int Clicks = 0;
    // Buttons that Play() has pressed and not yet released.
    QList<Qt::MouseButton> Held;

    // AutoSize goes on before the caption is set, so the label starts out sized to "HHHH". The
    // link stays empty here; a test that expects something to open has to set one.
    TLabelFixture() {
        Edit->setGeometry(200, 80, 100, 24);
        Label->move(20, 20);
        QPalette colours = Label->palette();
        colours.setColor(QPalette::WindowText, kFontColour);
        Label->setPalette(colours);
        Label->setOverColor(kOverColour);
        Label->setDownColor(kDownColour);
        Label->setAutoSize(true);
        Label->setCaption(QStringLiteral("HHHH"));
        // The comparison adds 1 or 0, so a click reported with any other sender leaves the count
        // short.
        Label->OnClick = [this](QObject* Sender) { Clicks += Sender == Label; };
    }

    // No button stays down for the next test.
    ~TLabelFixture() {
        // The destructor body runs before Backdrop is destroyed, so Label is still valid here. The
        // release is placed outside the label.
        for (Qt::MouseButton button : Held) QTest::mouseRelease(Label, button, {}, Off());
    }

    // Shown and active, with the mouse parked away from the label (a label
    // shown under the pointer starts hovered).
    [[nodiscard]] bool Show() {
        // A window that doesn't become active would make the focus and key checks meaningless, so
        // callers have to test the result.
        if (!Backdrop.ShowActive()) return false;
        QTest::mouseMove(&Backdrop, QPoint(Backdrop.width() - 5, 5));
        return true;
    }

    // Both points are in label coordinates and worked out at each call, so they follow a label
    // that has resized itself. Off() lies 30 pixels beyond the bottom right: a label of 44 by 18
    // gives (74, 48).
    QPoint In() const { return Label->rect().center(); }
    QPoint Off() const { return QPoint(Label->width() + 30, Label->height() + 30); }

    // Plays a list of named mouse and key steps on the label.
    void Play(const QStringList& steps) {
        for (const QString& step : steps) {
            // A step that doesn't end in "right" means the left button, which covers "release left
            // off".
            const Qt::MouseButton button =
                step.endsWith(QStringLiteral("right")) ? Qt::RightButton : Qt::LeftButton;
            if (step == u"hover") {
                QTest::mouseMove(Label, In());
            } else if (step == u"move off") {
                QTest::mouseMove(Label, Off());
            } else if (step.startsWith(u"press")) {
                QTest::mousePress(Label, button, {}, In());
                Held << button;
            } else if (step.startsWith(u"release")) {
                // "off" anywhere in a release step puts the release outside the label; otherwise
                // it happens at the centre.
                QTest::mouseRelease(Label, button, {}, step.contains(u"off") ? Off() : In());
                Held.removeAll(button);
            } else if (step == u"Enter down") {
                QTest::keyPress(Label, Qt::Key_Return);
            } else if (step == u"Enter repeat") {
                // A held key repeats as a release and a press, both marked
                // as repeats (X11, Wayland).
                Repeat(QEvent::KeyRelease);
                Repeat(QEvent::KeyPress);
            } else if (step == u"Enter repeat up") {
                Repeat(QEvent::KeyRelease);
            } else if (step == u"Enter up") {
                QTest::keyRelease(Label, Qt::Key_Return);
            } else if (step == u"keypad Enter") {
                QTest::keyClick(Label, Qt::Key_Enter, Qt::KeypadModifier);
            } else if (step == u"Space") {
                QTest::keyClick(Label, Qt::Key_Space);
            } else {
                // QFAIL returns from Play() only, so the calling test carries on after the failure
                // is recorded.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            QCoreApplication::sendPostedEvents();  // the repaint it asked for, if any
        }
    }

    // One half of Enter's auto-repeat.
    void Repeat(QEvent::Type type) {
        // The last argument marks the event as a repeat. It is sent straight to the label,
        // whichever widget has the focus.
        QKeyEvent half(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QCoreApplication::sendEvent(Label, &half);
    }

    // Which of the three state colours the label's text shows in pixels.
    QList<QColor> ColoursShown(const QImage& pixels) {
        // The result keeps the order font, over, down. Callers compare it with a list of one
        // colour, so a label painted in two state colours fails, and so does one that shows no
        // text.
        QList<QColor> shown;
        for (const QColor& state : {kFontColour, kOverColour, kDownColour})
            if (CountPixels(pixels, Label->geometry(), state) > 0) shown << state;
        return shown;
    }

    // The label's text pixels in the font's own colour, relative to the label.
    QSet<QPoint> Ink() {
        QSet<QPoint> ink;
        // Subtracting the label's position turns backdrop coordinates into label coordinates, the
        // same system that PlainTextInk() uses.
        for (const QPoint& p : PixelsOf(Backdrop.Pixels(), Label->geometry(), kFontColour))
            ink.insert(p - Label->pos());
        return ink;
    }

    // Black pixels of the focus frame's left side.
    int FrameDots() {
        // One pixel column, 2 in from the left edge and 3 short of the top and bottom: a label 18
        // high at y 20 is probed from y 23 for 12 rows. It reads the screen and not a fresh
        // drawing, so a frame counts only once the label has been repainted.
        const QRect side(Label->x() + 2, Label->y() + 3, 1, Label->height() - 6);
        return CountPixels(Backdrop.OnScreen(), side, Qt::black);
    }
};

// Adds 2 pixels on each side and 2 to the height, so text of 40 by 16 gives 44 by 18. Without
// Qt::TextSingleLine, line breaks in the text count towards the height.
QSize CaptionSize(const QFontMetrics& metrics, const QString& plainText) {
    return metrics.size(Qt::TextExpandTabs, plainText) + QSize(4, 2);
}

// The pixels of plainText drawn as one line from left, vertically centred,
// on a surface of the label's size: where the label's text has to be.
QSet<QPoint> PlainTextInk(const TZarnLinkLabel* label, int left, const QString& plainText) {
    // The image has the label's size, so vertical centring lands on the same rows, and the
    // backdrop's colour, so glyph edges blend as they do on the label.
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(TBackdrop::Colour);
    QPainter paint(&image);
    paint.setFont(label->font());
    paint.setPen(kFontColour);
    // No mnemonic flag is given, so an ampersand in plainText is drawn as it stands. Callers pass
    // the caption as it should look, with its marks already resolved.
    paint.drawText(QRect(left, 0, image.width() - left, image.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, plainText);
    paint.end();
    return PixelsOf(image, image.rect(), kFontColour);
}

}  // namespace

// QtTest runs the private slots as tests, and a slot with a _data partner once for each row of
// that partner. initTestCase() and cleanupTestCase() bracket the whole run, and init() comes
// before each row.
class TestLinkLabel : public QObject {
    Q_OBJECT

public slots:
    // A slot because QDesktopServices calls the handler by name, and a public one so that QtTest
    // doesn't take it for a test.
    void Open(const QUrl& url) { FOpened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void propertiesAsAStoredDesignListsThem();
    void mouseAndEnter_data();
    void mouseAndEnter();
    void pressTakesTheFocusAndDrawsTheFrame_data();
    void pressTakesTheFocusAndDrawsTheFrame();
    void acceleratorClicksAnEnabledLabel_data();
    void acceleratorClicksAnEnabledLabel();
    void sizesItselfToTheCaption_data();
    void sizesItselfToTheCaption();
    void keepsItsEdgeWhenTheCaptionChanges_data();
    void keepsItsEdgeWhenTheCaptionChanges();
    void pictureTallerThanTheTextSetsTheHeight();
    void maximumWidthCapsTheSize();
    void noSizingWhileAutoSizeIsOff();
    void pictureKeyColourIsTransparent_data();
    void pictureKeyColourIsTransparent();
    void captionStartsAfterThePicture_data();
    void captionStartsAfterThePicture();
    void showsAdsThroughTheInterface();
    void readsAsALink_data();
    void readsAsALink();

private:
    QList<QUrl> FOpened;
};

void TestLinkLabel::initTestCase() {
    // The handler is process-wide and covers the http scheme alone. A test link with another
    // scheme would go to the desktop and miss FOpened.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
}

void TestLinkLabel::cleanupTestCase() {
    // The registration refers to this object, so it is removed before the object goes away.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestLinkLabel::init() {
    FOpened.clear();
}

// Compares the properties the class itself declares with a fixed list of names, order and initial
// values. propertyOffset() skips the inherited ones. A property added, moved or given another
// default needs the same change in the list.
void TestLinkLabel::propertiesAsAStoredDesignListsThem() {
    TZarnLinkLabel label;
    const QMetaObject& meta = TZarnLinkLabel::staticMetaObject;
    const QList<QPair<const char*, QVariant>> expected{
        {"Alignment", QVariant::fromValue(Qt::Alignment(Qt::AlignLeft))},
        {"OverColor", QColor(Qt::black)},
        {"Bitmap", QPixmap()},
        {"BmpLeft", 5},
        {"AutoBmpPos", true},
        {"DownColor", QColor(Qt::black)},
        {"UnderLineType", QVariant::fromValue(TZarnLinkLabel::ultAddUnderLine)},
        {"AutoSize", false},
        {"Caption", QString()},
        {"LinkUrl", QString()},
    };
    // Checked first, since the loop would otherwise ask for properties that don't exist or pass
    // over extra ones.
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaProperty property = meta.property(meta.propertyOffset() + i);
        QCOMPARE(property.name(), expected[i].first);
        QVERIFY(property.isWritable() && property.isDesignable() && property.isStored());
        const QVariant value = property.read(&label);
        // QPixmap has no equality operator, so the default is checked by being null.
        if (property.userType() == QMetaType::QPixmap) {
            QVERIFY(value.value<QPixmap>().isNull());
        } else {
            QCOMPARE(value, expected[i].second);
        }
    }
    QCOMPARE(label.focusPolicy(), Qt::StrongFocus);  // a tab stop
    // setProperty() returns true only for a declared property; a misspelt name would create a
    // dynamic one and return false.
    QVERIFY(label.setProperty("LinkUrl", kLink));
    QCOMPARE(label.LinkUrl(), kLink);
}

// Each row lists the steps to play and the state afterwards: the one text colour shown, the number
// of OnClick calls and whether the link was opened. Clicks and openings are separate columns
// because several rows click without opening anything.
void TestLinkLabel::mouseAndEnter_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("opens");
    const QStringList hover{QStringLiteral("hover")};
    // Puts "hover" in front of the given steps: steps({"press left"}) plays hover, then press
    // left.
    const auto steps = [&hover](std::initializer_list<const char*> names) {
        QStringList out = hover;
        for (const char* name : names) out << QString::fromLatin1(name);
        return out;
    };
    QTest::newRow("idle") << QStringList() << kLink << kFontColour << 0 << false;
    QTest::newRow("hovered") << hover << kLink << kOverColour << 0 << false;
    QTest::newRow("hovered, then moved off")
        << steps({"move off"}) << kLink << kFontColour << 0 << false;
    QTest::newRow("left button held")
        << steps({"press left"}) << kLink << kDownColour << 0 << false;
    QTest::newRow("left click inside")
        << steps({"press left", "release left"}) << kLink << kOverColour << 1 << true;
    // Dragging off with the button down keeps the pressed colour; the release decides whether it
    // was a click.
    QTest::newRow("held, dragged off")
        << steps({"press left", "move off"}) << kLink << kDownColour << 0 << false;
    // The label learns that the pointer has left at its first move after the release.
    QTest::newRow("released outside")
        << steps({"press left", "move off", "release left off", "move off"}) << kLink << kFontColour
        << 0 << false;
    QTest::newRow("right button held")
        << steps({"press right"}) << kLink << kOverColour << 0 << false;
    QTest::newRow("right click") << steps({"press right", "release right"}) << kLink << kOverColour
                                 << 0 << false;
    // Releasing the right button ends the pressed look although the left one is still down, and it
    // doesn't count as a click.
    QTest::newRow("right released while left held")
        << steps({"press left", "press right", "release right"}) << kLink << kOverColour << 0
        << false;
    // The left release that follows still calls OnClick, but the address isn't opened.
    QTest::newRow("then the left released")
        << steps({"press left", "press right", "release right", "release left"}) << kLink
        << kOverColour << 1 << false;
    // An empty link doesn't suppress OnClick; there is just nothing to open.
    QTest::newRow("click without an address")
        << steps({"press left", "release left"}) << QString() << kOverColour << 1 << false;
    // Enter clicks on the press and not on the release, and it opens nothing even though the link
    // is set.
    QTest::newRow("Enter held") << QStringList{QStringLiteral("Enter down")} << kLink << kDownColour
                                << 1 << false;
    QTest::newRow("Enter released")
        << QStringList{QStringLiteral("Enter down"), QStringLiteral("Enter up")} << kLink
        << kFontColour << 1 << false;
    // Each repeated press clicks again, so the first press and one repeat make 2.
    QTest::newRow("Enter auto-repeated")
        << QStringList{QStringLiteral("Enter down"), QStringLiteral("Enter repeat")} << kLink
        << kDownColour << 2 << false;
    // Stops halfway through a repeat: a release marked as a repeat must not end the pressed look,
    // or the label would flicker while the key is held.
    QTest::newRow("Enter held, between two repeats")
        << QStringList{QStringLiteral("Enter down"), QStringLiteral("Enter repeat up")} << kLink
        << kDownColour << 1 << false;
    // One press and two repeats make 3 clicks, and the real release brings back the font colour.
    QTest::newRow("Enter released after repeats")
        << QStringList{QStringLiteral("Enter down"), QStringLiteral("Enter repeat"),
                       QStringLiteral("Enter repeat"), QStringLiteral("Enter up")}
        << kLink << kFontColour << 3 << false;
    // The keypad sends Qt::Key_Enter, a different code from the main key's Qt::Key_Return.
    // keyClick() includes the release, so the colour is back to normal.
    QTest::newRow("keypad Enter") << QStringList{QStringLiteral("keypad Enter")} << kLink
                                  << kFontColour << 1 << false;
    QTest::newRow("Space does nothing")
        << QStringList{QStringLiteral("Space")} << kLink << kFontColour << 0 << false;
}

void TestLinkLabel::mouseAndEnter() {
    QFETCH(QStringList, steps);
    QFETCH(QString, link);
    QFETCH(QColor, colour);
    QFETCH(int, clicks);
    QFETCH(bool, opens);
    TLabelFixture f;
    f.Label->setLinkUrl(link);
    QVERIFY(f.Show());
    f.Play(steps);

    // Drawn afresh, the label shows its state; the screen shows it too, so
    // every change repainted it. (On a real display pointer moves may reach
    // the label later.)
    QTRY_COMPARE(f.ColoursShown(f.Backdrop.Pixels()), QList<QColor>{colour});
    QTRY_COMPARE(f.ColoursShown(f.Backdrop.OnScreen()), QList<QColor>{colour});
    QCOMPARE(f.Clicks, clicks);
    // The whole list is compared, so an address opened twice fails as well.
    QCOMPARE(FOpened, opens ? QList<QUrl>{QUrl(link)} : QList<QUrl>{});
}

void TestLinkLabel::pressTakesTheFocusAndDrawsTheFrame_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::FocusPolicy>("policy");
    QTest::addColumn<bool>("focused");
    QTest::newRow("left button") << Qt::LeftButton << Qt::StrongFocus << true;
    QTest::newRow("right button") << Qt::RightButton << Qt::StrongFocus << true;
    // Qt alone gives no focus on a click under Qt::TabFocus, so this row passes only if the label
    // takes the focus itself.
    QTest::newRow("tab stop only") << Qt::RightButton << Qt::TabFocus << true;
    // With Qt::NoFocus the press has to leave the focus where it was, in the line edit.
    QTest::newRow("not a tab stop") << Qt::LeftButton << Qt::NoFocus << false;
}

void TestLinkLabel::pressTakesTheFocusAndDrawsTheFrame() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::FocusPolicy, policy);
    QFETCH(bool, focused);
    TLabelFixture f;
    f.Label->setFocusPolicy(policy);
    QVERIFY(f.Show());
    f.Edit->setFocus();
    // The label must be without a frame before the click, or dots left from an earlier focus would
    // satisfy the last check.
    QTRY_COMPARE(f.FrameDots(), 0);

    QTest::mouseClick(f.Label, button, {}, f.In());
    QCOMPARE(f.Label->hasFocus(), focused);
    QTRY_COMPARE(f.FrameDots() > 0, focused);
}

void TestLinkLabel::acceleratorClicksAnEnabledLabel_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("clicks");
    QTest::addColumn<QString>("drawnAs");
    QTest::addColumn<int>("underlined");  // which letter of drawnAs; -1 for none
    const QString home = QStringLiteral("Home");
    QTest::newRow("its letter") << QStringLiteral("&Home") << int(Qt::Key_H) << true << true << home
                                << 0;
    // Six characters and the bracket come before the W, which gives it index 7 in the text as
    // drawn.
    QTest::newRow("letter in brackets") << QStringLiteral("访问官方网站(&W)") << int(Qt::Key_W)
                                        << true << true << QStringLiteral("访问官方网站(W)") << 7;
    QTest::newRow("disabled label")
        << QStringLiteral("&Home") << int(Qt::Key_H) << false << false << home << 0;
    QTest::newRow("another letter")
        << QStringLiteral("&Home") << int(Qt::Key_X) << true << false << home << 0;
    QTest::newRow("doubled mark is no accelerator")
        << QStringLiteral("Fish && Chips") << int(Qt::Key_C) << true << false
        << QStringLiteral("Fish & Chips") << -1;
}

// Checks the drawn caption first, then presses Alt and the letter while the line edit has the
// focus, so the click has to come through the window's shortcuts and not from a key sent to the
// label.
void TestLinkLabel::acceleratorClicksAnEnabledLabel() {
    QFETCH(QString, caption);
    QFETCH(int, key);
    QFETCH(bool, enabled);
    QFETCH(bool, clicks);
    QFETCH(QString, drawnAs);
    QFETCH(int, underlined);
    TLabelFixture f;
    f.Label->setCaption(caption);
    f.Label->setLinkUrl(kLink);
    QVERIFY(f.Show());
    f.Edit->setFocus();

    // Drawn without its mark, and with the letter after it underlined.
    const QSet<QPoint> drawn = f.Ink(), plain = PlainTextInk(f.Label, 2, drawnAs);
    // An empty reference set would make the next check pass without proving anything.
    QVERIFY(!plain.isEmpty());
    // All pixels of the plain text have to be on the label; whatever the label has beyond them is
    // taken to be the underline.
    QVERIFY((plain - drawn).isEmpty());
    const QSet<QPoint> underline = drawn - plain;
    if (underlined < 0) {
        QVERIFY(underline.isEmpty());
    } else {
        const QFontMetrics metrics(f.Label->font());
        // The letter's columns run from "from" up to but not including "to", with 2 for the
        // label's left margin. For the H of "Home" nothing comes before it, so from is 2, and an
        // advance of 9 makes to 11.
        const int from = 2 + metrics.horizontalAdvance(drawnAs.left(underlined));
        const int to = from + metrics.horizontalAdvance(drawnAs.mid(underlined, 1));
        // The lowest pixel of the underlined letter; the line has to lie wholly below it.
        int letterBottom = 0;
        for (const QPoint& p : plain)
            if (p.x() >= from && p.x() < to) letterBottom = std::max(letterBottom, p.y());
        QSet<int> columns;
        for (const QPoint& p : underline) {
            // Allows one pixel beyond the letter on either side: with from 2 and to 11, columns 1
            // to 11.
            QVERIFY2(p.x() >= from - 1 && p.x() <= to && p.y() > letterBottom,
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
            columns.insert(p.x());
        }
        // Columns are counted once however thick the line is, and up to two may be missing at the
        // ends: from 2 to 11 needs at least 7.
        QVERIFY(columns.size() >= to - from - 2);
    }

    // Switched only now, so the ink was compared on an enabled label and a disabled row differs
    // just in the key press.
    f.Label->setEnabled(enabled);
    TKeyWitness edit(f.Edit, key);

    QTest::keyClick(f.Edit, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(f.Clicks, clicks ? 1 : 0);
    QCOMPARE(edit.Seen, clicks ? 0 : 1);  // a key that clicks nothing goes its usual way
    // An accelerator click calls OnClick but doesn't open the address, although one is set.
    QCOMPARE(FOpened, QList<QUrl>{});
}

void TestLinkLabel::sizesItselfToTheCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("measuredAs");  // plain text of the same extent
    QTest::newRow("plain") << QStringLiteral("访问官方网站") << QStringLiteral("访问官方网站");
    QTest::newRow("accelerator") << QStringLiteral("&Home") << QStringLiteral("Home");
    // A mark with no letter after it is measured as one space, so the label keeps a line's height
    // and doesn't shrink to its margins.
    QTest::newRow("lone ampersand") << QStringLiteral("&") << QStringLiteral(" ");
    QTest::newRow("two lines") << QStringLiteral("第一行\n第二行")
                               << QStringLiteral("第一行\n第二行");
}

// No events are processed between a change and its check, so both setCaption() and setFont() have
// to resize the label at once, even while it isn't shown.
void TestLinkLabel::sizesItselfToTheCaption() {
    QFETCH(QString, caption);
    QFETCH(QString, measuredAs);
    TLabelFixture f;
    f.Label->setCaption(caption);
    QCOMPARE(f.Label->size(), CaptionSize(f.Label->fontMetrics(), measuredAs));

    QFont larger = f.Label->font();
    larger.setPixelSize(28);
    f.Label->setFont(larger);
    QCOMPARE(f.Label->size(), CaptionSize(QFontMetrics(larger), measuredAs));
}

// keepsRight says which edge stays put when the width changes. Right-to-left layout swaps the
// sides for left and right alignment, and a centred label keeps its left edge.
void TestLinkLabel::keepsItsEdgeWhenTheCaptionChanges_data() {
    QTest::addColumn<Qt::Alignment>("alignment");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<bool>("keepsRight");
    QTest::newRow("left-justified") << Qt::Alignment(Qt::AlignLeft) << Qt::LeftToRight << false;
    QTest::newRow("right-justified") << Qt::Alignment(Qt::AlignRight) << Qt::LeftToRight << true;
    QTest::newRow("centred") << Qt::Alignment(Qt::AlignHCenter) << Qt::LeftToRight << false;
    QTest::newRow("left-justified, right to left")
        << Qt::Alignment(Qt::AlignLeft) << Qt::RightToLeft << true;
    QTest::newRow("right-justified, right to left")
        << Qt::Alignment(Qt::AlignRight) << Qt::RightToLeft << false;
}

void TestLinkLabel::keepsItsEdgeWhenTheCaptionChanges() {
    QFETCH(Qt::Alignment, alignment);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(bool, keepsRight);
    TLabelFixture f;
    f.Label->setLayoutDirection(direction);
    f.Label->setAlignment(alignment);
    f.Label->move(200, 20);
    f.Label->setCaption(QStringLiteral("Hi"));
    const QRect before = f.Label->geometry();

    f.Label->setCaption(QStringLiteral("A much longer caption"));
    const QRect after = f.Label->geometry();
    // Confirms that the label did grow, as the edge comparisons below would also hold for one that
    // never resized.
    QCOMPARE(after.size(), CaptionSize(f.Label->fontMetrics(), f.Label->Caption()));
    QCOMPARE(after.top(), before.top());
    if (keepsRight) {
        QCOMPARE(after.right(), before.right());
    } else {
        QCOMPARE(after.left(), before.left());
    }
}

void TestLinkLabel::pictureTallerThanTheTextSetsTheHeight() {
    TLabelFixture f;
    QVERIFY(f.Show());
    f.Label->setCaption(QStringLiteral("Ad"));
    QPixmap picture(10, 40);
    picture.fill(Qt::blue);
    f.Label->setBitmap(picture);

    // The picture is taller than the line of text, so the height is the picture's 40 plus the
    // usual 2.
    QCOMPARE(f.Label->height(), 40 + 2);
    // Centred with the caption, the picture settles 3 or 4 pixels in.
    const int text = f.Label->fontMetrics().size(Qt::TextSingleLine, QStringLiteral("Ad")).width();
    const int width = f.Label->width();
    // The width is the caption with its 4 pixels of margin, the picture, its left offset and a gap
    // of 4. An offset of 3 gives text + 10 + 11 and one of 4 gives text + 10 + 12, so text 14 wide
    // makes 35 or 36.
    QVERIFY2(width == text + 10 + 11 || width == text + 10 + 12,
             qPrintable(QString::number(width)));
}

void TestLinkLabel::maximumWidthCapsTheSize() {
    TLabelFixture f;
    f.Label->setMaximumWidth(60);
    f.Label->setCaption(QStringLiteral("A caption far wider than sixty pixels"));
    QCOMPARE(f.Label->width(), 60);
    // The height remains that of the uncapped caption: it is cut off at the maximum width and not
    // wrapped onto more lines.
    QCOMPARE(f.Label->height(), CaptionSize(f.Label->fontMetrics(), f.Label->Caption()).height());
}

// The caption, picture, offset and font setters must all leave a size set by hand alone while
// AutoSize is off.
void TestLinkLabel::noSizingWhileAutoSizeIsOff() {
    TLabelFixture f;
    f.Label->setAutoSize(false);
    f.Label->resize(77, 19);
    f.Label->setCaption(QStringLiteral("A caption far wider than the label"));
    QPixmap picture(10, 40);
    picture.fill(Qt::blue);
    f.Label->setBitmap(picture);
    f.Label->setBmpLeft(9);
    QFont larger = f.Label->font();
    larger.setPixelSize(28);
    f.Label->setFont(larger);
    QCOMPARE(f.Label->size(), QSize(77, 19));

    // Switching it on resizes at once from everything set in the meantime. The height check relies
    // on a line of the 28-pixel font being no taller than the 40-pixel picture.
    f.Label->setAutoSize(true);
    QCOMPARE(f.Label->height(), 40 + 2);
    QVERIFY(f.Label->width() > 77);
}

void TestLinkLabel::pictureKeyColourIsTransparent_data() {
    QTest::addColumn<QColor>("key");
    QTest::addColumn<QColor>("other");
    QTest::newRow("magenta key") << QColor(Qt::magenta) << QColor(Qt::green);
    // Swapping the two colours shows that the key is read from the picture and isn't a fixed
    // magenta.
    QTest::newRow("green key, magenta shown") << QColor(Qt::green) << QColor(Qt::magenta);
}

void TestLinkLabel::pictureKeyColourIsTransparent() {
    QFETCH(QColor, key);
    QFETCH(QColor, other);
    // Key colour all round, a blue square in the middle, a patch of the other
    // colour at the top left; the bottom-left pixel names the key.
    QPixmap picture(12, 12);
    picture.fill(key);
    {
        // The inner block destroys the painter before the pixmap is handed to the label.
        QPainter paint(&picture);
        paint.fillRect(4, 4, 4, 4, Qt::blue);
        paint.fillRect(0, 0, 2, 2, other);
    }
    TLabelFixture f;
    // With no caption, a fixed size and automatic placing off, the picture is the only thing
    // painted and its position follows from BmpLeft.
    f.Label->setAutoSize(false);
    f.Label->setCaption(QString());
    f.Label->setGeometry(20, 20, 60, 20);
    f.Label->setAutoBmpPos(false);
    f.Label->setBitmap(picture);

    // Left edge at BmpLeft (5), centred in the height: (20 - 12) / 2.
    const QRect drawn(20 + 5, 20 + 4, 12, 12);
    const QImage pixels = f.Backdrop.Pixels();
    QCOMPARE(CountPixels(pixels, drawn, key), 0);
    // Taking 4 off each side of the 12 by 12 area leaves the 4 by 4 blue square, 16 pixels.
    QCOMPARE(CountPixels(pixels, drawn.adjusted(4, 4, -4, -4), Qt::blue), 16);
    QCOMPARE(CountPixels(pixels, QRect(drawn.topLeft(), QSize(2, 2)), other), 4);
    // The remaining 124 pixels had the key colour and have to show the backdrop through the label.
    QCOMPARE(CountPixels(pixels, drawn, TBackdrop::Colour), 144 - 16 - 4);
}

// With a picture the caption starts at its width plus BmpLeft plus a gap of 4, so 12 and 5 give
// 21. Without one it starts at 2, whatever BmpLeft and AutoBmpPos say.
void TestLinkLabel::captionStartsAfterThePicture_data() {
    QTest::addColumn<int>("pictureWidth");  // 0 for none
    QTest::addColumn<bool>("autoBmpPos");
    QTest::addColumn<int>("bmpLeft");
    QTest::addColumn<int>("captionLeft");
    QTest::newRow("no picture") << 0 << false << 5 << 2;
    QTest::newRow("no picture, centring on") << 0 << true << 5 << 2;
    QTest::newRow("picture at BmpLeft") << 12 << false << 5 << 12 + 5 + 4;
    QTest::newRow("picture at the left edge") << 12 << false << 0 << 12 + 0 + 4;
    QTest::newRow("narrow picture further in") << 6 << false << 9 << 6 + 9 + 4;
}

void TestLinkLabel::captionStartsAfterThePicture() {
    QFETCH(int, pictureWidth);
    QFETCH(bool, autoBmpPos);
    QFETCH(int, bmpLeft);
    QFETCH(int, captionLeft);
    TLabelFixture f;
    f.Label->setAutoSize(false);
    f.Label->setGeometry(20, 20, 140, 24);
    f.Label->setAutoBmpPos(autoBmpPos);
    f.Label->setBmpLeft(bmpLeft);
    if (pictureWidth > 0) {
        QPixmap picture(pictureWidth, 12);
        picture.fill(Qt::blue);
        // Whitens the bottom-left pixel, which names the key; were it blue, the whole picture
        // would turn transparent. The temporary painter ends with the statement, before the pixmap
        // is used.
        QPainter(&picture).fillRect(0, 11, 1, 1, Qt::white);  // the transparent colour
        f.Label->setBitmap(picture);
    }
    // The sets have to be equal, so stray pixels in the font colour fail as well as missing ones.
    // The blue picture doesn't count as ink.
    QCOMPARE(f.Ink(), PlainTextInk(f.Label, captionLeft, f.Label->Caption()));
}

void TestLinkLabel::showsAdsThroughTheInterface() {
    TLabelFixture f;
    QVERIFY(f.Show());
    // Going through QObject makes the cast a run-time lookup, which succeeds only if the class
    // declares the interface to Qt. The result is the label itself, owned by the backdrop.
    IAdDisplay* display = qobject_cast<IAdDisplay*>(static_cast<QObject*>(f.Label));
    QVERIFY(display);
    QCOMPARE(display->GetAdCount(), 1);

    const QString text = QStringLiteral("春运车票转让 T25"), hint = QStringLiteral("点击查看详情");
    const QString link = QStringLiteral("http://127.0.0.1:8808/ad?id=7&q=潍坊");
    // Text, link and hint go in as code page 936 bytes and have to come back as the same Unicode
    // strings, including the Chinese letters in the address.
    display->ShowAd(3, Cp936::FromUnicode(text), Cp936::FromUnicode(link),
                    Cp936::FromUnicode(hint));
    QCOMPARE(f.Label->Caption(), text);
    QCOMPARE(f.Label->LinkUrl(), link);
    QCOMPARE(f.Label->toolTip(), hint);
    QCOMPARE(f.Label->size(), CaptionSize(f.Label->fontMetrics(), text));
    // Qt owns the interface object and keeps it with the widget, so it isn't deleted here.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(f.Label);
    QVERIFY(reader);
    QCOMPARE(reader->text(QAccessible::Name), text);
    QCOMPARE(reader->text(QAccessible::Description), hint);

    QTest::mouseClick(f.Label, Qt::LeftButton, {}, f.In());
    QCOMPARE(FOpened, QList<QUrl>{QUrl(link)});
}

void TestLinkLabel::readsAsALink_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    const QString hint = QStringLiteral("官方网站地址: http://127.0.0.1:8808/");
    QTest::newRow("plain") << QStringLiteral("访问官方网站") << hint
                           << QStringLiteral("访问官方网站") << hint;
    QTest::newRow("accelerator") << QStringLiteral("&Home") << hint << QStringLiteral("Home")
                                 << hint;
    QTest::newRow("letter in brackets")
        << QStringLiteral("查询(&Q)") << hint << QStringLiteral("查询(Q)") << hint;
    QTest::newRow("doubled mark") << QStringLiteral("Fish && Chips") << hint
                                  << QStringLiteral("Fish & Chips") << hint;
    // Nothing painted and no hint yet: the widget's own name and description stand in.
    QTest::newRow("empty ad label") << QString() << QString() << QStringLiteral("文字广告")
                                    << QStringLiteral("滚动显示的文字广告");
}

// The fallback name and description are set in all rows, so those with a caption and hint also
// show that these take precedence. The name is the caption as painted: "查询(&Q)" is read as
// "查询(Q)".
void TestLinkLabel::readsAsALink() {
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, name);
    QFETCH(QString, description);
    TZarnLinkLabel label;
    label.setAccessibleName(QStringLiteral("文字广告"));
    label.setAccessibleDescription(QStringLiteral("滚动显示的文字广告"));
    label.setCaption(caption);
    label.setToolTip(hint);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&label);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::Link);
    QCOMPARE(reader->text(QAccessible::Name), name);
    QCOMPARE(reader->text(QAccessible::Description), description);
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLinkLabel)
#include "tst_link_label.moc"
