// Paints the tool bar icons (24 and 48 pixels) and the application icon (16 to 256 pixels) as PNG
// files into the folder given on the command line.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <functional>

namespace {

// Every icon is drawn on a 24 x 24 grid and scaled to the requested size.
constexpr qreal grid = 24.0;

// Colours shared by several icons, so one change here recolours them all; shades used by a single
// icon are written where they are drawn.
const QColor pageFill(0xff, 0xff, 0xff);
const QColor pageEdge(0x5a, 0x66, 0x75);
const QColor foldFill(0xd9, 0xe0, 0xe8);
const QColor lineColor(0xa3, 0xae, 0xbb);
const QColor green(0x2a, 0x93, 0x48);
const QColor blue(0x1f, 0x5f, 0xae);
const QColor orange(0xd9, 0x6c, 0x12);
const QColor red(0xc2, 0x33, 0x2a);
const QColor folderFill(0xf0, 0xc0, 0x4e);
const QColor folderEdge(0xa8, 0x7a, 0x1c);

// Widths are in grid units, because the painter is already scaled: 1.0 is one pixel at size 24 and
// two at 48. The round caps reach half the width past the end points.
QPen roundPen(const QColor& color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet with a folded top-right corner and a few text lines.
void drawPage(QPainter& p, QRectF r, int lines = 3)
{
    // The fold is a share of the width, so it also sets where the text lines begin: a sheet 13
    // wide has a fold of 4.94.
    const qreal fold = r.width() * 0.38;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(roundPen(pageEdge, 1.0));
    p.setBrush(pageFill);
    p.drawPath(sheet);

    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    // The corner keeps the outline pen set for the sheet, and has to come after it or the sheet's
    // white fill would hide it.
    p.setBrush(foldFill);
    p.drawPath(corner);

    p.setPen(roundPen(lineColor, 1.2));
    const qreal step = 3.0;
    for (int i = 0; i < lines; ++i) {
        // Lines that come too near the lower edge are dropped, so the count passed in is an upper
        // limit. With top 1.5 and height 21 the limit is 21.0: a sheet 13 wide starts at 8.94 and
        // fits five lines (the last at 20.94), while one 15 wide starts at 9.7 and stops after
        // four, as the fifth would be at 21.7.
        const qreal y = r.top() + fold + 2.5 + i * step;
        if (y > r.bottom() - 1.5)
            break;
        p.drawLine(QPointF(r.left() + 2.2, y), QPointF(r.right() - 2.2, y));
    }
}

// A thick arrow pointing right, its tip at tip.
void drawArrow(QPainter& p, QPointF tip, qreal length, qreal thickness, const QColor& color)
{
    // The head is this long and reaches this far above and below the axis, so length must be
    // greater than 1.9 times the thickness to leave a shaft. For thickness 4.2 the head is 7.98,
    // well under the length of 15 used with it.
    const qreal head = thickness * 1.9;
    QPainterPath a;
    a.moveTo(tip);
    a.lineTo(tip.x() - head, tip.y() - head);
    a.lineTo(tip.x() - head, tip.y() - thickness / 2);
    a.lineTo(tip.x() - length, tip.y() - thickness / 2);
    a.lineTo(tip.x() - length, tip.y() + thickness / 2);
    a.lineTo(tip.x() - head, tip.y() + thickness / 2);
    a.lineTo(tip.x() - head, tip.y() + head);
    a.closeSubpath();
    p.setPen(roundPen(color.darker(130), 0.8));
    p.setBrush(color);
    p.drawPath(a);
}

// A filled circle with a white letter in it.
void drawBadge(QPainter& p, QPointF centre, qreal radius, const QColor& color, const QString& letter)
{
    p.setPen(QPen(Qt::white, 1.0));
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // Points on a 96 dpi image: 0.75 point per pixel of the 24-unit grid.
    f.setPointSizeF(radius * 1.45 * 0.75);
    p.setFont(f);
    p.setPen(Qt::white);
    // The square encloses the circle exactly, so centring the text in it centres the letter on the
    // badge.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.drawText(box, Qt::AlignCenter, letter);
}

// Strokes the same tick twice, first 1.6 wider in white, which leaves a rim of 0.8 on each side
// that sets it off from the background. When the colour is itself white the two merge, so width
// 2.0 gives a plain tick 3.6 wide.
void drawCheck(QPainter& p, QPointF a, QPointF b, QPointF c, qreal width, const QColor& color)
{
    QPainterPath tick;
    tick.moveTo(a);
    tick.lineTo(b);
    tick.lineTo(c);
    // Without this a brush left by the caller would fill the open path as if it were closed.
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(Qt::white, width + 1.6));
    p.drawPath(tick);
    p.setPen(roundPen(color, width));
    p.drawPath(tick);
}

// "</>" in strokes, fitted to r.
void drawTag(QPainter& p, QRectF r, const QColor& color, qreal width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(color, width));
    const qreal w = r.width(), h = r.height();
    QPainterPath left;
    left.moveTo(r.left() + w * 0.28, r.top());
    left.lineTo(r.left(), r.top() + h / 2);
    left.lineTo(r.left() + w * 0.28, r.bottom());
    QPainterPath right;
    right.moveTo(r.right() - w * 0.28, r.top());
    right.lineTo(r.right(), r.top() + h / 2);
    right.lineTo(r.right() - w * 0.28, r.bottom());
    p.drawPath(left);
    p.drawPath(right);
    // The slash runs 0.3 past the brackets at both ends, and its slant is 16% of the width,
    // centred in r.
    p.drawLine(QPointF(r.left() + w * 0.58, r.top() - 0.3), QPointF(r.left() + w * 0.42, r.bottom() + 0.3));
}

// The arrow goes on last: its tail starts at x 1.5, outside the sheet, and its tip ends on the
// sheet at 16.5.
void importAll(QPainter& p)
{
    drawPage(p, QRectF(8.5, 1.5, 13, 21), 5);
    drawArrow(p, QPointF(16.5, 14), 15, 4.2, green);
}

// Import of one part of the books: the import sheet with the part's letter.
std::function<void(QPainter&)> importPart(const QString& letter)
{
    // The letter is captured by value because the function returned is called after the argument
    // it came from is gone.
    return [letter](QPainter& p) {
        drawPage(p, QRectF(6.5, 1.5, 13, 18), 4);
        drawArrow(p, QPointF(11.5, 9.5), 11, 3.2, green);
        // The badge just fits the grid: 17.5 + 6.0 plus half of the 1.0 outline is 24.
        drawBadge(p, QPointF(16.5, 17.5), 6.0, blue, letter);
    };
}

void generate(QPainter& p)
{
    drawPage(p, QRectF(3.5, 1.5, 15, 21), 2);
    p.setPen(Qt::NoPen);
    // A white plate one unit larger on each side separates the orange label from the sheet beneath
    // it.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 11.5, 16.5, 10.5), 2.5, 2.5);
    p.setBrush(orange);
    p.drawRoundedRect(QRectF(8, 12.5, 14.5, 8.5), 2, 2);
    drawTag(p, QRectF(10.6, 14.3, 9.3, 5.0), Qt::white, 1.5);
}

// Painted from back to front, so the order of the three layers matters: the sheet hides part of
// the folder's back, and the flap then hides the foot of the sheet, which makes it look half
// pulled out.
void load(QPainter& p)
{
    // Back of the folder with its tab.
    QPainterPath back;
    back.moveTo(1.5, 6.5);
    back.lineTo(1.5, 21.5);
    back.lineTo(20.5, 21.5);
    back.lineTo(20.5, 8.5);
    back.lineTo(10.5, 8.5);
    back.lineTo(8.5, 6.5);
    back.closeSubpath();
    p.setPen(roundPen(folderEdge, 1.0));
    p.setBrush(folderFill.darker(112));
    p.drawPath(back);
    // The sheet coming out of it.
    drawPage(p, QRectF(6.5, 2.5, 12, 14), 2);
    drawTag(p, QRectF(9.3, 10.2, 6.4, 3.6), orange, 1.3);
    // Front flap, open.
    QPainterPath front;
    front.moveTo(1.5, 21.5);
    front.lineTo(4.5, 12.5);
    front.lineTo(23.0, 12.5);
    front.lineTo(20.5, 21.5);
    front.closeSubpath();
    p.setPen(roundPen(folderEdge, 1.0));
    p.setBrush(folderFill);
    p.drawPath(front);
}

void verify(QPainter& p)
{
    drawPage(p, QRectF(3.5, 1.5, 15, 21), 5);
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(green);
    p.drawEllipse(QPointF(16.5, 16.5), 6.5, 6.5);
    drawCheck(p, QPointF(13.2, 16.6), QPointF(15.7, 19.0), QPointF(19.8, 13.9), 2.0, Qt::white);
}

// The books checked: a ledger sheet with columns of figures under a magnifying glass.
void checkBooks(QPainter& p)
{
    drawPage(p, QRectF(2.5, 1.5, 15, 21), 5);
    p.setPen(roundPen(lineColor.darker(115), 0.9));
    p.drawLine(QPointF(9.0, 7.5), QPointF(9.0, 20.5));
    const QPointF centre(15.0, 14.0);
    p.setPen(roundPen(QColor(0x3b, 0x3f, 0x45), 2.6));
    // The handle starts 4.67 from the lens centre, just inside the radius of 4.8, and is drawn
    // first so that the rim covers the joint.
    p.drawLine(QPointF(18.3, 17.3), QPointF(22.3, 21.3));
    p.setPen(roundPen(QColor(0x3b, 0x3f, 0x45), 1.4));
    // The glass is partly transparent, so the ledger lines still show faintly through it.
    p.setBrush(QColor(0xdc, 0xea, 0xf7, 0xd0));
    p.drawEllipse(centre, 4.8, 4.8);
    drawCheck(p, QPointF(12.6, 14.1), QPointF(14.4, 15.9), QPointF(17.4, 12.2), 1.5, green);
}

void exitProgram(QPainter& p)
{
    // A door frame, the door open towards the viewer, and an arrow leaving through it.
    p.setPen(roundPen(pageEdge, 1.2));
    p.setBrush(QColor(0xee, 0xf1, 0xf4));
    p.drawRect(QRectF(2.5, 2.5, 11, 19));
    QPainterPath door;
    // The left edge lies on the frame as the hinge side; the free edge sits lower, ending at 23.0
    // against 21.5, which gives the impression of depth.
    door.moveTo(2.5, 2.5);
    door.lineTo(9.5, 4.5);
    door.lineTo(9.5, 23.0);
    door.lineTo(2.5, 21.5);
    door.closeSubpath();
    p.setBrush(QColor(0x9c, 0x6b, 0x3f));
    p.setPen(roundPen(QColor(0x6b, 0x45, 0x24), 1.0));
    p.drawPath(door);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf3, 0xd3, 0x7a));
    p.drawEllipse(QPointF(8.0, 13.2), 0.9, 0.9);
    drawArrow(p, QPointF(23.0, 12.0), 11.5, 3.6, red);
}

void about(QPainter& p)
{
    // The light centre is up and to the left of the disc's own. The disc's far edge is 15.5 away
    // from it, beyond the radius of 14, and there the gradient stays at its last colour.
    QRadialGradient g(QPointF(9, 8), 14);
    g.setColorAt(0, blue.lighter(135));
    g.setColorAt(1, blue);
    p.setPen(roundPen(blue.darker(130), 1.0));
    p.setBrush(g);
    p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 6.9), 1.7, 1.7);
    p.drawRoundedRect(QRectF(10.4, 10.0, 3.2, 9.0), 1.0, 1.0);
}

// The program: a blue tile holding a ledger sheet that has been checked.
void application(QPainter& p, int size)
{
    // Coordinates stay on the 24-unit grid whatever the size; size only decides how much detail is
    // drawn.
    QLinearGradient g(0, 0, 0, grid);
    g.setColorAt(0, QColor(0x2f, 0x74, 0xc0));
    g.setColorAt(1, QColor(0x1a, 0x4a, 0x86));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4.5, 4.5);

    const QRectF sheet(5.0, 3.0, 14.0, 18.0);
    p.setPen(roundPen(QColor(0x12, 0x35, 0x63), 0.6));
    p.setBrush(Qt::white);
    p.drawRoundedRect(sheet, 1.0, 1.0);
    // Header band and ledger rows.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd6, 0x6b, 0x1a));
    p.drawRect(QRectF(sheet.left() + 0.3, sheet.top() + 0.3, sheet.width() - 0.6, 4.0));
    // The lettering would be only a few pixels high at 16 and 32, so it is left out below 48.
    if (size >= 48) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPointSizeF(2.6);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(sheet.left(), sheet.top() + 0.3, sheet.width(), 4.0), Qt::AlignCenter,
                   QStringLiteral("JPK"));
    }
    p.setPen(roundPen(QColor(0x9a, 0xa7, 0xb6), size >= 48 ? 0.5 : 0.8));
    const int rows = size >= 48 ? 6 : 3;
    // The rows share 12 units under the header band, each line in the middle of its step. Six rows
    // give a step of 2 and lines from y 8.3 to 18.3; three give a step of 4 and lines at 9.3, 13.3
    // and 17.3.
    const qreal step = 12.0 / rows;
    for (int i = 1; i <= rows; ++i) {
        const qreal y = sheet.top() + 4.3 + i * step - step / 2;
        p.drawLine(QPointF(sheet.left() + 1.5, y), QPointF(sheet.right() - 1.5, y));
    }
    if (size >= 48)
        p.drawLine(QPointF(sheet.left() + 6.0, sheet.top() + 4.8), QPointF(sheet.left() + 6.0, sheet.bottom() - 1.0));

    p.setPen(QPen(Qt::white, 1.0));
    p.setBrush(QColor(0x2a, 0xa0, 0x4c));
    p.drawEllipse(QPointF(17.5, 17.5), 5.0, 5.0);
    drawCheck(p, QPointF(15.0, 17.6), QPointF(16.9, 19.5), QPointF(20.1, 15.5), 1.5, Qt::white);
}

// Runs one drawing function on a fresh transparent image and reports whether the file was saved.
// The function gets a painter already scaled to the grid, so it needs no knowledge of the pixel
// size unless it wants to vary the detail.
bool paint(const QString& path, int size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // grid is a qreal, so the division keeps its fraction: size 16 scales by about 0.67, not
        // by 0.
        p.scale(size / grid, size / grid);
        draw(p);
    }
    // PNG is lossless, so the quality number affects only the compression.
    return image.save(path, "PNG", 9);
}

} // namespace

// Exits with 0 when every icon was written, 1 when at least one could not be saved and 2 for a
// wrong command line.
int main(int argc, char** argv)
{
    // Drawing text with QFont needs a QGuiApplication, so it is created before any painting.
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    // Checked after the application object is built, since that removes the options Qt itself
    // understands from argc and argv.
    if (argc != 2) {
        err << "usage: paint_icons FOLDER\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Each name becomes the start of a file name, so "load" yields load-24.png and load-48.png.
    const std::vector<std::pair<QString, std::function<void(QPainter&)>>> commands = {
        {QStringLiteral("import"), importAll},
        {QStringLiteral("import-header"), importPart(QStringLiteral("N"))},
        {QStringLiteral("import-balances"), importPart(QStringLiteral("Z"))},
        {QStringLiteral("import-journal"), importPart(QStringLiteral("D"))},
        {QStringLiteral("import-postings"), importPart(QStringLiteral("K"))},
        {QStringLiteral("generate"), generate},
        {QStringLiteral("load"), load},
        {QStringLiteral("verify"), verify},
        {QStringLiteral("check-books"), checkBooks},
        {QStringLiteral("exit"), exitProgram},
        {QStringLiteral("about"), about},
    };
    // The results are joined with &=, which does not short-circuit: after a failure the remaining
    // icons are still painted, and one message follows at the end.
    bool ok = true;
    for (const auto& [name, draw] : commands)
        for (int size : {24, 48})
            ok &= paint(dir.filePath(QStringLiteral("%1-%2.png").arg(name).arg(size)), size, draw);
    for (int size : {16, 32, 48, 256})
        ok &= paint(dir.filePath(QStringLiteral("tabulo-%1.png").arg(size)), size,
                    [size](QPainter& p) { application(p, size); });
    if (!ok)
        err << "cannot write the icons into " << dir.path() << '\n';
    return ok ? 0 : 1;
}
