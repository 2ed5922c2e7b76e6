// Excel 97-2003 workbook: BIFF8 records written here, in the "Workbook" stream of an OLE2
// compound file written by libgsf. This unit includes glib (through libgsf) and no Qt header.

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "grid/sheet.h"

namespace grid::xl {

namespace {

constexpr std::size_t kMaxRecordData = 8224; // BIFF8 limit of one record's data
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
constexpr int kFirstCustomFormat = 164;
constexpr int kFirstCellXf = 16; // 15 style XFs and the default cell XF come first

// Growing byte buffer that stores numbers low byte first, as BIFF wants them. The shifts make this
// hold on a host of either byte order: u16(0x0809) appends 09 and then 08.
struct Bytes {
    std::vector<std::uint8_t> b;
    void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v) {
        // The bits are copied out unchanged, then written as two 32-bit halves, the low half
        // first.
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<std::uint32_t>(bits));
        u32(static_cast<std::uint32_t>(bits >> 32));
    }
    void raw(const std::vector<std::uint8_t>& o) { b.insert(b.end(), o.begin(), o.end()); }
    std::size_t size() const { return b.size(); }
};

// Decodes UTF-8 by hand into UTF-16 units, putting U+FFFD where the bytes are malformed, so bad
// text does not stop an export. For C3 A9 the lead byte gives length 2 and cp 3, and the second
// byte makes it (3 << 6) | 0x29 = 0xE9.
std::u16string utf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int len;
        if (c < 0x80)
            cp = c, len = 1;
        else if ((c >> 5) == 6)
            cp = c & 0x1F, len = 2;
        else if ((c >> 4) == 14)
            cp = c & 0x0F, len = 3;
        else if ((c >> 3) == 30)
            cp = c & 0x07, len = 4;
        else
            cp = 0xFFFD, len = 1;
        // A sequence running past the end of the string becomes one U+FFFD and consumes one byte.
        // This also guards the loop below from reading beyond the text.
        if (i + static_cast<std::size_t>(len) > s.size()) cp = 0xFFFD, len = 1;
        for (int k = 1; k < len && cp != 0xFFFD; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            // Only the bytes before the offending one are consumed, so that byte is read again as
            // a start. C3 41 therefore gives U+FFFD followed by "A".
            if ((cc >> 6) != 2) {
                cp = 0xFFFD;
                len = k;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += static_cast<std::size_t>(len);
        // Code points above 0xFFFF take two units, a surrogate pair. U+1F600 leaves 0xF600 after
        // the subtraction, which gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Puts the four-byte header, id and data length, before the data. The length field has 16 bits and
// nothing is split here, so callers whose data can grow cut it up themselves, as SstWriter and the
// merge loop do.
void record(Bytes& stream, unsigned id, const Bytes& data) {
    stream.u16(id);
    stream.u16(static_cast<unsigned>(data.size()));
    stream.raw(data.b);
}

// Unicode string with a 1-byte (short) or 2-byte length, always stored as UTF-16.
void unicodeString(Bytes& d, const std::string& s, bool shortLength) {
    std::u16string w = utf16(s);
    std::size_t max = shortLength ? 255 : 32767;
    if (w.size() > max) w.resize(max);
    if (shortLength)
        d.u8(static_cast<unsigned>(w.size()));
    else
        d.u16(static_cast<unsigned>(w.size()));
    // This option byte says that the characters are 16-bit. The length before it counts UTF-16
    // units, not bytes.
    d.u8(0x01);
    for (char16_t ch : w) d.u16(ch);
}

// Opens a substream: the globals pass type 0x0005 and each worksheet 0x0010. Each one is closed by
// an EOF record.
void bof(Bytes& s, unsigned type) {
    Bytes d;
    d.u16(0x0600);
    d.u16(type);
    d.u16(0x0DBB);
    d.u16(0x07CC);
    d.u32(0);
    d.u32(0x06);
    record(s, 0x0809, d);
}

void font(Bytes& s, bool bold) {
    Bytes d;
    d.u16(200); // 10 points, in twips
    d.u16(0);
    d.u16(0x7FFF);
    d.u16(bold ? 700 : 400);
    d.u16(0);
    d.u8(0);
    d.u8(0);
    d.u8(0);
    d.u8(0);
    unicodeString(d, "Arial", true);
    record(s, 0x0031, d);
}

// Writes one cell-format record. Cells refer to these records by position, so the order of the
// calls in workbookStream decides which index each one has.
void xf(Bytes& s, unsigned fontIndex, unsigned formatIndex, bool style, bool centred) {
    Bytes d;
    d.u16(fontIndex);
    d.u16(formatIndex);
    d.u16(style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent, a cell XF has Normal (0)
    d.u8(centred ? 0x22 : 0x20);    // bottom-aligned, centred across the cell when asked
    d.u8(0);
    d.u8(0);
    d.u8(style ? 0 : 0xF8); // a cell XF uses its own attributes
    d.u32(0);
    d.u32(0);
    d.u16(0x20C0); // default pattern colours
    record(s, 0x00E0, d);
}

// Shared-string table, split into CONTINUE records where it outgrows one record. A string's
// characters may continue in the next record after a repeated option byte; its header may not.
class SstWriter {
  public:
    // Total counts the cells that use a string, unique the distinct strings: cells "A", "B", "A"
    // give 3 and 2. Both stand at the head of the first record, so the cells must have been gone
    // through before this is built.
    SstWriter(std::uint32_t total, std::uint32_t unique) {
        m_current.u32(total);
        m_current.u32(unique);
    }
    void add(const std::string& s) {
        std::u16string w = utf16(s);
        if (w.size() > 32767) w.resize(32767);
        // Three bytes of header and two for one character must fit, otherwise the string starts in
        // a new record. This keeps the header whole.
        if (m_current.size() + 3 + 2 > kMaxRecordData) flush();
        m_current.u16(static_cast<unsigned>(w.size()));
        m_current.u8(0x01);
        std::size_t done = 0;
        while (done < w.size()) {
            // Counts whole 16-bit characters, so none is cut in half. As the first string of the
            // table, one of 5000 units starts after 8 bytes of counts and 3 of header: 4106 units
            // fit, one byte is left over, room becomes 0, and the other 894 go to the next record
            // after its option byte.
            std::size_t room = (kMaxRecordData - m_current.size()) / 2;
            if (room == 0) {
                flush();
                m_current.u8(0x01);
                continue;
            }
            std::size_t n = std::min(room, w.size() - done);
            for (std::size_t i = 0; i < n; ++i) m_current.u16(w[done + i]);
            done += n;
        }
    }
    void finish(Bytes& stream) {
        // The last record is still open here. With no strings at all this yields one record
        // holding just the counts.
        flush();
        for (std::size_t i = 0; i < m_records.size(); ++i)
            record(stream, i == 0 ? 0x00FC : 0x003C, m_records[i]);
    }

  private:
    void flush() {
        m_records.push_back(std::move(m_current));
        // A moved-from vector has no promised content, so a fresh buffer is assigned before more
        // is appended.
        m_current = Bytes();
    }
    Bytes m_current;
    std::vector<Bytes> m_records;
};

// Every kind except Data is bold.
bool boldRow(RowKind kind) {
    return kind == RowKind::Band || kind == RowKind::Header || kind == RowKind::Group ||
           kind == RowKind::GroupFooter || kind == RowKind::Footer;
}

// Builds the whole stream in memory in two stages. The cells of each sheet are encoded first, into
// buffers of their own, because that is what reveals the formats, XFs and strings in use. These
// tables belong to the globals, which come before the worksheets, so the globals are written next
// and the ready cell buffers are then placed in their sheets.
std::vector<std::uint8_t> workbookStream(const std::vector<Sheet>& sheets) {
    // Checked before anything is encoded. The limits also keep row and column numbers within the
    // 16-bit fields of the cell records.
    for (const Sheet& sheet : sheets) {
        if (sheet.rows.size() > static_cast<std::size_t>(kMaxRows))
            throw ExportError("A planilha XLS comporta no máximo 65536 linhas.");
        if (sheet.columnCount() > static_cast<std::size_t>(kMaxColumns))
            throw ExportError("A planilha XLS comporta no máximo 256 colunas.");
    }

    // Number formats of every sheet in one table; FORMAT records number them from 164.
    std::vector<std::string> formats{std::string()};
    auto formatNumber = [&](const std::string& f) {
        // A linear search, giving each distinct format one index across all sheets. Index 0 is the
        // general format, which is there from the start.
        for (std::size_t i = 0; i < formats.size(); ++i)
            if (formats[i] == f) return static_cast<int>(i);
        formats.push_back(f);
        return static_cast<int>(formats.size() - 1);
    };
    // Cell XFs: one per (number format, bold, centred) in use.
    std::map<std::tuple<int, bool, bool>, unsigned> xfIndex;
    auto xfFor = [&](int format, bool bold, bool centred) {
        auto key = std::make_tuple(format, bold, centred);
        auto it = xfIndex.find(key);
        if (it != xfIndex.end()) return it->second;
        // Indexes are handed out in order of first use, the first being 16 and the next 17. They
        // go straight into the cell records, so the XF records must later be written in this same
        // order.
        unsigned idx = kFirstCellXf + static_cast<unsigned>(xfIndex.size());
        xfIndex.emplace(key, idx);
        return idx;
    };
    // Shared strings in order of first use.
    std::map<std::string, std::uint32_t> sstIndex;
    // Points at the keys inside sstIndex. Map nodes do not move when others are inserted, so the
    // pointers stay good as the table grows.
    std::vector<const std::string*> sstOrder;
    std::uint32_t sstTotal = 0;

    std::vector<Bytes> cellsOf(sheets.size());
    for (std::size_t si = 0; si < sheets.size(); ++si) {
        const Sheet& sheet = sheets[si];
        Bytes& cells = cellsOf[si];
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            const Row& row = sheet.rows[r];
            const bool bold = boldRow(row.kind);
            const bool centred = row.kind == RowKind::Band || row.kind == RowKind::Header;
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                const Cell& cell = row.cells[c];
                // Empty cells produce no record except in heading rows, where a blank one carries
                // the format.
                if (cell.kind == CellKind::Empty && !centred) continue;
                Bytes d;
                d.u16(static_cast<unsigned>(r));
                d.u16(static_cast<unsigned>(c));
                if (cell.kind == CellKind::Empty) {
                    d.u16(xfFor(0, bold, centred));
                    record(cells, 0x0201, d); // BLANK: the heading's look over a merged band
                } else if (cell.kind == CellKind::Text) {
                    d.u16(xfFor(0, bold, centred));
                    // The next free index is offered with the text. If the text is already known,
                    // emplace leaves the old entry alone and the cell reuses its index.
                    auto [it, added] =
                        sstIndex.emplace(cell.text, static_cast<std::uint32_t>(sstOrder.size()));
                    if (added) sstOrder.push_back(&it->first);
                    d.u32(it->second);
                    ++sstTotal;
                    record(cells, 0x00FD, d); // LABELSST
                } else {
                    // cell.format counts within its own sheet, so it is turned into the format
                    // text and then into the workbook-wide index. Two sheets may use the same
                    // number for different formats. Dates take this path too, as serial numbers
                    // that the format makes readable.
                    d.u16(xfFor(formatNumber(sheet.formats[static_cast<std::size_t>(cell.format)]), bold,
                                centred));
                    d.f64(cell.number);
                    record(cells, 0x0203, d); // NUMBER
                }
            }
        }
    }

    // Globals.
    Bytes g;
    bof(g, 0x0005);
    {
        Bytes d;
        d.u16(1200);
        record(g, 0x0042, d);
    } // CODEPAGE: UTF-16
    {
        Bytes d;
        d.u16(0);
        d.u16(0);
        d.u16(0x3000);
        d.u16(0x1E00);
        d.u16(0x38);
        d.u16(0);
        d.u16(0);
        d.u16(1);
        d.u16(0x258);
        record(g, 0x003D, d);
    } // WINDOW1
    {
        Bytes d;
        d.u16(0);
        record(g, 0x0022, d);
    } // DATEMODE: 1900
    for (int i = 0; i < 4; ++i) font(g, false);
    font(g, true); // index 5: font index 4 does not exist in BIFF
    // Starts at 1 because the general format needs no record. Table index 1 becomes number 164,
    // index 2 becomes 165.
    for (std::size_t i = 1; i < formats.size(); ++i) {
        Bytes d;
        d.u16(kFirstCustomFormat + static_cast<unsigned>(i) - 1);
        unicodeString(d, formats[i], false);
        record(g, 0x041E, d);
    }
    // Fifteen style records and one cell record fill positions 0 to 15, which is why the cells'
    // own XFs begin at kFirstCellXf.
    for (int i = 0; i < 15; ++i) xf(g, 0, 0, true, false);
    xf(g, 0, 0, false, false);
    std::vector<std::pair<unsigned, std::tuple<int, bool, bool>>> cellXfs;
    for (auto& [key, idx] : xfIndex) cellXfs.emplace_back(idx, key);
    // The map is ordered by key, not by index. Sorting by index puts each record at the position
    // the cells already refer to.
    std::sort(cellXfs.begin(), cellXfs.end());
    for (auto& [idx, key] : cellXfs) {
        const auto [format, bold, centred] = key;
        // The format number must be worked out as in the FORMAT loop above, or cells would point
        // at the wrong format.
        xf(g, bold ? 5 : 0, format == 0 ? 0 : kFirstCustomFormat + static_cast<unsigned>(format) - 1, false,
           centred);
    }
    {
        Bytes d;
        d.u16(0x8000);
        d.u8(0);
        d.u8(0xFF);
        record(g, 0x0293, d);
    } // STYLE: Normal
    std::vector<std::size_t> boundsheetAt;
    for (const Sheet& sheet : sheets) {
        // Remembers where this record starts. Its position field comes right after the four-byte
        // record header, hence the + 4 where it is patched.
        boundsheetAt.push_back(g.size());
        Bytes d;
        d.u32(0); // patched below with the position of the sheet's BOF
        d.u16(0);
        unicodeString(d, sheet.name, true);
        record(g, 0x0085, d);
    }
    // Autofilters: a hidden built-in name _FilterDatabase per filtered sheet, over its range,
    // reached through the workbook's own sheet references.
    bool anyFilter = false;
    for (const Sheet& sheet : sheets)
        anyFilter = anyFilter || (sheet.filterRow >= 0 && sheet.columnCount() > 0);
    if (anyFilter) {
        {
            Bytes d;
            d.u16(static_cast<unsigned>(sheets.size()));
            d.u16(0x0401);
            record(g, 0x01AE, d);
        } // SUPBOOK: this workbook
        Bytes ext;
        // One entry per sheet, each naming itself as both first and last sheet. Entry i thus means
        // sheet i, and the area reference below can use the sheet's index directly.
        ext.u16(static_cast<unsigned>(sheets.size()));
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            ext.u16(0);
            ext.u16(static_cast<unsigned>(i));
            ext.u16(static_cast<unsigned>(i));
        }
        record(g, 0x0017, ext); // EXTERNSHEET
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const Sheet& sheet = sheets[i];
            // The same condition as for anyFilter, so a name is written only when the reference
            // records above exist.
            if (sheet.filterRow < 0 || sheet.columnCount() == 0) continue;
            Bytes d;
            d.u16(0x0021); // hidden, built-in
            d.u8(0);       // no shortcut
            d.u8(1);       // one character: the built-in's code
            // The size covers the formula bytes at the end of the record: 1 for the token, 2 for
            // the sheet entry and 4 times 2 for the range bounds. It must change if the formula
            // does.
            d.u16(11);     // formula size
            d.u16(0);
            d.u16(static_cast<unsigned>(i + 1)); // the sheet it belongs to, 1-based
            d.u8(0);
            d.u8(0);
            d.u8(0);
            d.u8(0);
            d.u8(0);    // name stored as 8-bit characters
            d.u8(0x0D); // _FilterDatabase
            d.u8(0x3B); // tArea3d
            d.u16(static_cast<unsigned>(i));
            d.u16(static_cast<unsigned>(sheet.filterRow));
            d.u16(static_cast<unsigned>(sheet.rows.size() - 1));
            d.u16(0);
            d.u16(static_cast<unsigned>(sheet.columnCount() - 1));
            record(g, 0x0018, d); // NAME
        }
    }
    // Can only be built now, after the cell loop has counted the uses and collected the distinct
    // strings.
    SstWriter sst(sstTotal, static_cast<std::uint32_t>(sstOrder.size()));
    for (const std::string* s : sstOrder) sst.add(*s);
    sst.finish(g);
    record(g, 0x000A, Bytes()); // EOF

    // Worksheets.
    for (std::size_t si = 0; si < sheets.size(); ++si) {
        const Sheet& sheet = sheets[si];
        // The sheet's BOF will land at the current end of the stream. That offset is written back
        // into its BOUNDSHEET record, low byte first, so this must be read before bof appends
        // anything.
        const std::uint32_t sheetPos = static_cast<std::uint32_t>(g.size());
        for (int i = 0; i < 4; ++i)
            g.b[boundsheetAt[si] + 4 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(sheetPos >> (8 * i));
        bof(g, 0x0010);
        for (std::size_t c = 0; c < sheet.columnWidths.size(); ++c) {
            Bytes d;
            d.u16(static_cast<unsigned>(c));
            d.u16(static_cast<unsigned>(c));
            // Widths are stored in 1/256 of a character after being held between 1 and 255. A
            // width of 10.5 becomes 2688.
            double w = std::clamp(sheet.columnWidths[c], 1.0, 255.0);
            d.u16(static_cast<unsigned>(w * 256));
            d.u16(15);
            d.u16(0);
            d.u16(0);
            record(g, 0x007D, d); // COLINFO
        }
        const std::size_t columns = sheet.columnCount();
        if (sheet.filterRow >= 0 && columns > 0) {
            Bytes d;
            d.u16(static_cast<unsigned>(columns));
            record(g, 0x009D, d); // AUTOFILTERINFO
        }
        {
            Bytes d;
            // The upper bounds are one past the last row and column: 100 rows give 0 and 100.
            d.u32(0);
            d.u32(static_cast<std::uint32_t>(sheet.rows.size()));
            d.u16(0);
            d.u16(static_cast<unsigned>(columns));
            d.u16(0);
            record(g, 0x0200, d); // DIMENSIONS
        }
        // The buffer can be inserted as it is, since cell records hold indexes and coordinates but
        // no stream positions.
        g.raw(cellsOf[si].b);
        {
            // The first sheet is the one shown; frozen rows stay above the split.
            unsigned flags = si == 0 ? 0x06B6 : 0x00B6;
            if (sheet.frozenRows > 0) flags |= 0x0108;
            Bytes d;
            d.u16(flags);
            d.u16(0);
            d.u16(0);
            d.u16(0x40);
            d.u16(0);
            d.u16(0);
            d.u16(0);
            d.u32(0);
            record(g, 0x023E, d); // WINDOW2
        }
        if (sheet.frozenRows > 0) {
            Bytes d;
            // No columns are frozen. The row count serves twice, as the height of the upper pane
            // and as the first row of the lower one: with 2 frozen rows, 0 and 1 stay and the
            // lower pane starts at row 2.
            d.u16(0);
            d.u16(static_cast<unsigned>(sheet.frozenRows));
            d.u16(static_cast<unsigned>(sheet.frozenRows));
            d.u16(0);
            d.u16(2);             // the lower pane is the active one
            record(g, 0x0041, d); // PANE
        }
        // A batch of 1026 ranges at 8 bytes each, plus the count, takes 8210 bytes and stays under
        // the record limit. For 2500 merges this writes 1026, 1026 and 448.
        for (std::size_t i = 0; i < sheet.merges.size(); i += 1026) {
            const std::size_t n = std::min<std::size_t>(1026, sheet.merges.size() - i);
            Bytes d;
            d.u16(static_cast<unsigned>(n));
            for (std::size_t k = i; k < i + n; ++k) {
                const Merge& m = sheet.merges[k];
                // The record wants both rows before both columns, unlike the field order of Merge.
                d.u16(static_cast<unsigned>(m.firstRow));
                d.u16(static_cast<unsigned>(m.lastRow));
                d.u16(static_cast<unsigned>(m.firstColumn));
                d.u16(static_cast<unsigned>(m.lastColumn));
            }
            record(g, 0x00E5, d); // MERGEDCELLS
        }
        record(g, 0x000A, Bytes());
    }
    // A member of a local is not moved implicitly on return, so the move saves copying the whole
    // workbook.
    return std::move(g.b);
}

// Takes over the error and frees it, so the caller must not use it afterwards. The message is
// copied first, and a null error gives a general text.
std::string gerrorText(GError* err) {
    std::string msg = err && err->message ? err->message : "erro desconhecido";
    if (err) g_error_free(err);
    return msg;
}

} // namespace

void writeXls(const std::vector<Sheet>& sheets, const std::string& path) {
    static std::once_flag init;
    // Initialises libgsf once per process, even when several threads export at the same time.
    std::call_once(init, [] { gsf_init(); });
    // Built before the temporary file exists, so a sheet over the limits throws with nothing on
    // disk to remove.
    std::vector<std::uint8_t> stream = workbookStream(sheets);

    std::string tmp = temporaryPathFor(path);
    GError* err = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(tmp.c_str(), &err);
    if (!sink) throw ExportError("Não foi possível gravar o arquivo " + path + ": " + gerrorText(err));
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* wb = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = wb && gsf_output_write(wb, stream.size(), stream.data());
    if (wb) {
        // The close stands on the left so that it runs even when the write has already failed. The
        // child is closed before the container that holds it.
        ok = gsf_output_close(wb) && ok;
        g_object_unref(wb);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    std::string detail;
    // The error belongs to the container, so its text has to be copied before the reference is
    // dropped.
    if (const GError* e = gsf_output_error(GSF_OUTPUT(ole))) detail = e->message ? e->message : "";
    g_object_unref(ole);
    // Closing the container may already have closed the sink, so it is closed here only if still
    // open.
    if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
    g_object_unref(sink);
    // One failed step is enough to drop the temporary; the target is touched only by the commit
    // below.
    if (!ok) {
        discardTemporary(tmp);
        throw ExportError("Não foi possível gravar o arquivo " + path +
                          (detail.empty() ? "" : ": " + detail));
    }
    commitTemporary(tmp, path);
}

} // namespace grid::xl
