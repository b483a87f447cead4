#pragma once

#include "richtext/RtfDocument.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QTextDocument;

// Printing of a text document: our own pagination of the body on the paper of the page set-up,
// the header and footer chosen for each page with their page number fields filled in, and the
// choice of pages, copies and sides a print run makes.
namespace Rtf {

enum class PageRange { All, Current, Selected };
enum class PageSides { All, Even, Odd };

struct PrintChoice
{
    PageRange range = PageRange::All;
    QString pages;              // the list for PageRange::Selected, like "1, 3, 5, 8-13"
    int copies = 1;
    PageSides sides = PageSides::All;
    bool mirrorMargins = false; // left and right margins change places on even pages
};

// The pages of a list like "1, 3, 5, 8-13" in the order written; "8-" runs to the last page.
// Pages past the end are left out. Nothing when the text is not such a list.
std::optional<QList<int>> parsePageList(const QString &text, int pageCount);
// The number of copies typed in a box: digits only, 1 to 10; anything unreadable is one copy.
int copiesFrom(const QString &text);
// The pages a print run sends, copy after copy (1-based). Empty when the selection names no page.
QList<int> pagesToPrint(const PrintChoice &choice, int currentPage, int pageCount);

enum class HeaderSlot { None, AllPages, FirstPage };
// Which header and footer a page carries: RTF's rule of a title page with its own slots.
HeaderSlot headerSlot(const Document &doc, int page);
// The header or footer of the page as a document of its own, PAGE and NUMPAGES fields showing
// the numbers; null when the page has none or it is empty.
std::unique_ptr<QTextDocument> partForPage(const Document &doc, bool footer, int page, int pageCount);

// The body laid out on the paper of the document's page set-up, for the given paint device.
class Pages
{
public:
    Pages(const Document &doc, QPaintDevice *device);
    ~Pages();
    Pages(const Pages &) = delete;
    Pages &operator=(const Pages &) = delete;

    int count() const;
    // The page (1-based) holding a position of the body's text.
    int pageOf(int position) const;
    // The positions of the body's text where pages 2, 3 … start.
    QList<int> pageStarts() const;
    QSizeF paperSize() const { return m_paper; }        // in device pixels
    // Paints the page onto a painter set on the paper's top left corner.
    void paint(QPainter &painter, int page, bool mirrored) const;

private:
    const Document &m_doc;
    QPaintDevice *m_device;
    std::unique_ptr<QTextDocument> m_body;
    QSizeF m_paper, m_text;
    double m_scale;                                     // device pixels per twip
    void layoutPart(QTextDocument *part) const;
    void paintPart(QPainter &painter, QTextDocument *part, double x, double y) const;
};

// Sets the device's paper and margins to the document's page set-up.
void preparePaper(const Document &doc, QPagedPaintDevice *device);
// Prints the pages on the device (already prepared) and returns how many were sent.
int print(const Document &doc, QPagedPaintDevice *device, const PrintChoice &choice, int currentPage);
// Writes the pages to a PDF file, through a temporary file renamed over the target.
bool writePdf(const Document &doc, const QString &path, const PrintChoice &choice, int currentPage,
              const QString &creator, QString *error = nullptr);

} // namespace Rtf
