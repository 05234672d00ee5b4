// Builds the user manual PDF from its Markdown text and screenshots:
//   build_manual <manual.md> <output.pdf> [<page preview folder>]
// The preview folder, when given, receives every page as a PNG for proofreading.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {

// Lays out the block now (the layout is made lazily), so that its lines can be measured.
void document_layout_of(const QTextBlock& block)
{
    block.document()->documentLayout()->blockBoundingRect(block);
}

// Images are looked up beside the Markdown file and shown no wider than the text column.
class ManualDocument : public QTextDocument {
public:
    ManualDocument(QString folder, double text_width) : folder_(std::move(folder)), text_width_(text_width) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource)
            return QTextDocument::loadResource(type, name);
        QImage image(folder_ + QLatin1Char('/') + name.toString());
        if (image.isNull()) {
            std::fprintf(stderr, "missing image %s\n", qPrintable(name.toString()));
            return {};
        }
        return image;
    }

private:
    QString folder_;
    double text_width_;
};

// Screenshots are taken at twice the logical size: show them at the text width.
void size_images(QTextDocument& document, const QString& folder, double text_width, int dpi)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            QTextImageFormat image = format.toImageFormat();
            const QImage picture(folder + QLatin1Char('/') + image.name());
            if (picture.isNull())
                continue;
            // Image sizes are in 1/96-inch units; the layout scales them to the PDF's resolution.
            const double width = std::min(text_width * 96.0 / dpi, picture.width() * 0.5);
            image.setWidth(width);
            image.setHeight(width * picture.height() / picture.width());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

bool all_fixed_pitch(const QTextBlock& block)
{
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat chars = it.fragment().charFormat();
        if (!chars.fontFixedPitch() && !QFontInfo(chars.font()).fixedPitch())
            return false;
        any = true;
    }
    return any;
}

// Tables get a light grid and padded cells; code blocks a grey background.
void style(QTextDocument& document, const QFont& mono)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (QTextTable* table = qobject_cast<QTextTable*>(QTextCursor(block).currentTable())) {
            QTextTableFormat format = table->format();
            if (format.border() != 0.6) {
                format.setBorder(0.6);
                format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                format.setBorderBrush(QColor(150, 150, 150));
                format.setCellPadding(4);
                format.setCellSpacing(0);
                format.setBorderCollapse(true);
                format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
                table->setFormat(format);
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCell cell = table->cellAt(0, c);
                    QTextCharFormat head = cell.format();
                    head.setBackground(QColor(230, 230, 230));
                    cell.setFormat(head);
                }
            }
        }
        QTextBlockFormat format = block.blockFormat();
        if (format.headingLevel() > 0) {
            format.setTopMargin(format.headingLevel() == 1 ? 0 : format.headingLevel() == 2 ? 40 : 24);
            format.setBottomMargin(18);
            QTextCursor(block).setBlockFormat(format);
            continue;
        }
        // Only the blocks the Markdown made code blocks, all of their text in the fixed font: a
        // paragraph that merely starts with inline code (`tracelet-decode --stats ...`) stays a
        // paragraph that wraps as text does.
        const bool code = format.hasProperty(QTextFormat::BlockCodeFence) || format.nonBreakableLines() ||
                          all_fixed_pitch(block);
        if (code && !QTextCursor(block).currentTable() && block.text().size() > 0 &&
            !block.charFormat().isImageFormat()) { // a fenced or indented code block
            format.setBackground(QColor(242, 242, 242));
            format.setLeftMargin(30);
            QTextCursor c(block);
            c.setBlockFormat(format);
            c.select(QTextCursor::BlockUnderCursor);
            QTextCharFormat chars;
            chars.setFont(mono);
            c.mergeCharFormat(chars);
        }
    }
}

// A code block whose longest line is wider than the text column would run off the page or wrap in the
// middle of a command or a column list: its font is made smaller until every line fits. Returns how
// many blocks still do not fit.
int fit_code_blocks(QTextDocument& document, double text_width)
{
    int too_wide = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.background() != QBrush(QColor(242, 242, 242)))
            continue;
        const double room = text_width - format.leftMargin() - format.rightMargin();
        auto widest = [&block] {
            document_layout_of(block);
            double width = 0;
            for (int i = 0; i < block.layout()->lineCount(); ++i)
                width = std::max(width, block.layout()->lineAt(i).naturalTextWidth());
            return width;
        };
        const int lines = static_cast<int>(block.text().count(QChar::LineSeparator)) + 1;
        auto fits = [&] { return widest() <= room && block.layout()->lineCount() <= lines; };
        for (double size = 8.0; !fits() && size >= 6.0; size -= 0.5) {
            QTextCursor c(block);
            c.select(QTextCursor::BlockUnderCursor);
            QTextCharFormat chars;
            chars.setFontPointSize(size);
            c.mergeCharFormat(chars);
        }
        if (!fits()) {
            std::fprintf(stderr, "code line too wide for the page: %s\n", qPrintable(block.text().left(60)));
            ++too_wide;
        }
    }
    return too_wide;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: build_manual <manual.md> <output.pdf> [<preview folder>]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    QPdfWriter pdf(output);
    pdf.setResolution(300);
    pdf.setTitle(QStringLiteral("Nelvar Tracelet V2 End User Manual"));
    pdf.setCreator(QStringLiteral("Nelvar Tracelet V2"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                  QPageLayout::Millimeter));

    ManualDocument document(QFileInfo(source).absolutePath(), 0);
    // Lay the text out for the PDF's resolution, not the screen's.
    document.documentLayout()->setPaintDevice(&pdf);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9.5);
    document.setDefaultFont(font);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(8.5);
    const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // The text stops above a band of its own for the page number, which would print over the last line.
    const double footer = 60;
    const double text_height = page.height() - footer;
    document.setPageSize(QSizeF(page.width(), text_height));
    document.setMarkdown(QString::fromUtf8(file.readAll()));
    style(document, mono);
    size_images(document, QFileInfo(source).absolutePath(), page.width() - 2 * document.documentMargin(),
                pdf.resolution());
    if (fit_code_blocks(document, page.width() - 2 * document.documentMargin()) > 0)
        return 1;

    QPainter painter;
    if (!painter.begin(&pdf)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            pdf.newPage();
        painter.save();
        painter.translate(0, -i * text_height);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * text_height, page.width(), text_height);
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        // Page number in the band below the text.
        painter.setFont(font);
        painter.setPen(QColor(110, 110, 110));
        painter.drawText(QRectF(0, text_height, page.width(), footer), Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
    }
    painter.end();

    if (argc > 3) {
        for (int i = 0; i < pages; ++i) {
            QImage image(page.size().toSize() / 3, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.scale(1.0 / 3, 1.0 / 3);
            p.translate(0, -i * text_height);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, i * text_height, page.width(), text_height);
            p.setClipRect(context.clip);
            document.documentLayout()->draw(&p, context);
            p.end();
            image.save(QStringLiteral("%1/page_%2.png").arg(QString::fromLocal8Bit(argv[3])).arg(i + 1));
        }
    }
    std::printf("%d pages\n", pages);
    return 0;
}
