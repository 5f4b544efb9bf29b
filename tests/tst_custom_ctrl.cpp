/*
 * Checks how TZarnCustomCtrl measures, draws and repaints, by looking at the resulting rectangles
 * and pixels. A probe subclass paints its caption and, if asked, the focus frame, with its colour
 * and flags open to the tests and its paints counted. The pixel tests either read an image of the
 * backdrop and its child controls or render a probe straight into an image. The last two show the
 * backdrop first, because they depend on real paint events arriving through the event loop.
 */
#include <QPainter>
#include <QtTest>

#include "Common/CommUnits/ZarnClassBase.h"
#include "ControlPixels.h"

// A control that draws what a descendant would: its caption in Ink over the
// whole control, and on request the focus frame.
class TProbeCtrl : public TZarnCustomCtrl {
public:
    using TZarnCustomCtrl::DrawCaption;
    using TZarnCustomCtrl::TZarnCustomCtrl;

    int Paints = 0;
    QColor Ink = Qt::darkBlue;
    int CaptionFlags = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    bool Frame = false;

protected:
    // The painter is clipped to the event's rectangle, which is what the focus frame test varies
    // through render(). DrawCaption gets a local copy of rect() because with DT_CALCRECT it writes
    // the measured size back into its argument.
    void paintEvent(QPaintEvent* event) override {
        ++Paints;
        QPainter canvas(this);
        canvas.setClipRect(event->rect());
        canvas.setPen(Ink);
        QRect r = rect();
        DrawCaption(r, CaptionFlags, &canvas);
        if (Frame) DrawFocus(canvas);
    }
};

namespace {

// A line of pixels as text: '#' black, '.' anything else.
QString Line(const QImage& image, QPoint from, QPoint step, int length) {
    // Reads length pixels starting at from itself, so from (2, 3) with step (0, 1) and length 24
    // covers y 3 to 26. The caller must keep that run inside the image.
    QString out;
    for (int i = 0; i < length; ++i, from += step)
        out += image.pixel(from) == qRgb(0, 0, 0) ? QLatin1Char('#') : QLatin1Char('.');
    return out;
}

// Needs at least one black pixel and no two adjacent: "#.#." passes, while "##.." and a blank line
// fail. The width of the gaps is not checked.
bool IsDotted(const QString& line) {
    return line.contains(QLatin1Char('#')) && !line.contains(QStringLiteral("##"));
}

}  // namespace

// Qt Test runs the private slots by name and calls a _data slot first, then its partner once per
// row. Every test builds its own widgets, so none relies on another having run.
class TestCustomCtrl : public QObject {
    Q_OBJECT

private slots:
    void measuringReturnsTheTextRectangle_data();
    void measuringReturnsTheTextRectangle();
    void parentShowsThroughWhereNothingIsDrawn();
    void disabledCaptionIsEmbossed();
    void focusFrameLiesInsideTheClipRectangle_data();
    void focusFrameLiesInsideTheClipRectangle();
    void invalidateRepaintsTheControlAndItsChildren();
    void repaintOverAnOpaqueSiblingLeavesNoOldText();
};

void TestCustomCtrl::measuringReturnsTheTextRectangle_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("measuredAs");  // plain text of the same extent
    const int calc = TZarnCustomCtrl::DT_CALCRECT | TZarnCustomCtrl::DT_EXPANDTABS;
    const int oneLine = calc | TZarnCustomCtrl::DT_SINGLELINE;
    QTest::newRow("plain") << QStringLiteral("Home") << calc << QStringLiteral("Home");
    QTest::newRow("accelerator mark not counted")
        << QStringLiteral("&Home") << calc << QStringLiteral("Home");
    QTest::newRow("doubled mark is an ampersand")
        << QStringLiteral("A&&B") << calc << QStringLiteral("A&B");
    QTest::newRow("lone mark measures as a blank")
        << QStringLiteral("&") << calc << QStringLiteral(" ");
    QTest::newRow("empty caption is not padded") << QString() << calc << QString();
    QTest::newRow("line break adds a line")
        << QStringLiteral("Line\nTwo") << calc << QStringLiteral("Line\nTwo");
    QTest::newRow("one line when asked")
        << QStringLiteral("Line\nTwo") << oneLine << QStringLiteral("Line Two");
    QTest::newRow("tab expanded") << QStringLiteral("A\tB") << calc << QStringLiteral("A\tB");
}

void TestCustomCtrl::measuringReturnsTheTextRectangle() {
    QFETCH(QString, caption);
    QFETCH(int, flags);
    QFETCH(QString, measuredAs);
    TProbeCtrl probe;
    probe.setCaption(caption);
    // The size 200 by 50 is a dummy that measuring must replace, while the corner (5, 7) must
    // survive.
    QRect r(5, 7, 200, 50);
    probe.DrawCaption(r, flags);
    // The remaining flags go straight to QFontMetrics::size(), so the comparison relies on Qt
    // reading their values the same way.
    const int plainFlags = flags & ~TZarnCustomCtrl::DT_CALCRECT;
    QCOMPARE(r, QRect(QPoint(5, 7), probe.fontMetrics().size(plainFlags, measuredAs)));
}

void TestCustomCtrl::parentShowsThroughWhereNothingIsDrawn() {
    TBackdrop backdrop;
    auto* measuring = new TProbeCtrl(&backdrop);
    measuring->setGeometry(20, 20, 100, 30);
    measuring->setCaption(QStringLiteral("Home"));
    measuring->CaptionFlags |= TZarnCustomCtrl::DT_CALCRECT;
    auto* drawing = new TProbeCtrl(&backdrop);
    drawing->setGeometry(20, 60, 100, 30);
    drawing->setCaption(QStringLiteral("Home"));

    const QImage pixels = backdrop.Pixels();
    // Measuring draws nothing, so all 3000 pixels of the control must keep the backdrop's colour.
    QCOMPARE(CountPixels(pixels, measuring->geometry(), TBackdrop::Colour), 100 * 30);
    // The same control drawing its caption covers some of the parent.
    QVERIFY(CountPixels(pixels, drawing->geometry(), TBackdrop::Colour) < 100 * 30);
}

void TestCustomCtrl::disabledCaptionIsEmbossed() {
    const QColor callers(200, 0, 0), light(255, 255, 255), dark(60, 60, 60);
    TBackdrop backdrop;
    auto* probe = new TProbeCtrl(&backdrop);
    probe->setGeometry(20, 20, 100, 30);
    probe->setCaption(QStringLiteral("HM"));
    // setColor() without a colour group sets the role for every group, so these colours still
    // apply once the probe is disabled.
    QPalette colours = probe->palette();
    colours.setColor(QPalette::Light, light);
    colours.setColor(QPalette::Dark, dark);
    probe->setPalette(colours);
    probe->Ink = callers;

    QImage pixels = backdrop.Pixels();
    const QRect area = probe->geometry();
    QVERIFY(CountPixels(pixels, area, callers) > 0);
    QCOMPARE(CountPixels(pixels, area, light), 0);
    QCOMPARE(CountPixels(pixels, area, dark), 0);

    probe->setEnabled(false);
    pixels = backdrop.Pixels();
    QCOMPARE(CountPixels(pixels, area, callers), 0);
    const QSet<QPoint> top = PixelsOf(pixels, area, dark);
    const QSet<QPoint> shadow = PixelsOf(pixels, area, light);
    QVERIFY(!top.isEmpty());
    QVERIFY(!shadow.isEmpty());
    // The light copy lies one pixel down and right of the dark text, which
    // covers it wherever the two meet.
    for (const QPoint& p : shadow) QVERIFY(top.contains(p - QPoint(1, 1)));
    // The reverse check: dark text at (30, 40) needs a light pixel at (31, 41), unless dark text
    // covers that spot too.
    for (const QPoint& p : top) {
        const QPoint below = p + QPoint(1, 1);
        QVERIFY(top.contains(below) || shadow.contains(below));
    }
}

void TestCustomCtrl::focusFrameLiesInsideTheClipRectangle_data() {
    QTest::addColumn<QRect>("clip");
    QTest::newRow("whole control") << QRect(0, 0, 60, 30);
    QTest::newRow("left part repainted") << QRect(0, 0, 30, 30);
    QTest::newRow("middle part repainted") << QRect(10, 4, 40, 20);
}

void TestCustomCtrl::focusFrameLiesInsideTheClipRectangle() {
    QFETCH(QRect, clip);
    TProbeCtrl probe;
    probe.resize(60, 30);
    probe.Frame = true;
    QImage image(probe.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // render() puts the region's top left corner at the given offset, so passing clip.topLeft()
    // keeps image and control coordinates equal. Empty flags leave out the window background and
    // children, so the white fill stays.
    probe.render(&image, clip.topLeft(), QRegion(clip), {});  // in place

    // For the clip (10, 4, 40, 20) the frame runs from x 12 to 47 and y 6 to 21, giving across 34
    // and down 14. The corners are left out because there the neighbouring lines would run into
    // the adjoining sides.
    const QRect frame = clip.adjusted(2, 2, -2, -2);  // its outermost pixels
    const int across = frame.width() - 2, down = frame.height() - 2;
    const QPoint right(1, 0), below(0, 1);
    // Each side is a dotted line; the pixels beside it, inside the clip, stay clear.
    for (int x : {frame.left(), frame.right()}) {
        QVERIFY(IsDotted(Line(image, QPoint(x, frame.top() + 1), below, down)));
        for (int side : {x - 1, x + 1})
            QVERIFY(!Line(image, QPoint(side, frame.top() + 1), below, down).contains(u'#'));
    }
    for (int y : {frame.top(), frame.bottom()}) {
        QVERIFY(IsDotted(Line(image, QPoint(frame.left() + 1, y), right, across)));
        for (int side : {y - 1, y + 1})
            QVERIFY(!Line(image, QPoint(frame.left() + 1, side), right, across).contains(u'#'));
    }
}

void TestCustomCtrl::invalidateRepaintsTheControlAndItsChildren() {
    TBackdrop backdrop;
    auto* probe = new TProbeCtrl(&backdrop);
    probe->setGeometry(20, 20, 100, 40);
    auto* child = new TProbeCtrl(probe);
    child->setGeometry(10, 10, 30, 15);
    QVERIFY(backdrop.ShowActive());
    QTRY_VERIFY(probe->Paints > 0 && child->Paints > 0);
    // A paint still pending from showing would raise the counts after they are saved, and the test
    // could then pass without Invalidate() doing anything.
    QCoreApplication::sendPostedEvents();  // nothing left over from showing

    const int probePaints = probe->Paints, childPaints = child->Paints;
    probe->Invalidate();
    QTRY_VERIFY(probe->Paints > probePaints);
    QTRY_VERIFY(child->Paints > childPaints);
}

void TestCustomCtrl::repaintOverAnOpaqueSiblingLeavesNoOldText() {
    const QColor before(0, 0, 200), after(200, 0, 0);
    TBackdrop backdrop;
    // Siblings created later stack on top, so the stripe must come before the probe. It covers y
    // 25 to 34, crossing the middle of the probe's 15 to 44.
    auto* stripe = new QWidget(&backdrop);  // opaque, beneath the control
    stripe->setAutoFillBackground(true);
    stripe->setGeometry(0, 25, 320, 10);
    auto* probe = new TProbeCtrl(&backdrop);
    probe->setGeometry(20, 15, 120, 30);
    probe->setCaption(QStringLiteral("HHHH HHHH"));
    probe->Ink = before;
    QVERIFY(backdrop.ShowActive());
    // The old colour must have reached the screen first, or finding none of it at the end would
    // prove nothing.
    QTRY_VERIFY(CountPixels(backdrop.OnScreen(), probe->geometry(), before) > 0);

    probe->Ink = after;
    // Ink is a plain field, so changing it schedules no repaint by itself.
    probe->Invalidate();
    QTRY_VERIFY(CountPixels(backdrop.OnScreen(), probe->geometry(), after) > 0);
    QCOMPARE(CountPixels(backdrop.OnScreen(), probe->geometry(), before), 0);
}

// Supplies main() with the application object that widgets need. The .moc include follows because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCustomCtrl)
#include "tst_custom_ctrl.moc"
