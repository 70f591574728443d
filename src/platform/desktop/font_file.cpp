/*
 * Walks a font's table directory and returns the first problem found as a phrase that fits into an
 * error message, or an empty string. fontFileProblem() first proves that the header, the directory
 * and every listed table lie inside the bytes, then that the required tables are present and long
 * enough. Only after that do the helpers read fields inside tables, because Reader's number reads
 * do no bounds checks of their own.
 */
#include "platform/desktop/font_file.hpp"

#include <cstdint>
#include <map>

namespace hs {

namespace {

struct Table {
    std::uint32_t offset = 0, length = 0;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : b_(bytes) {}
    // Written as a subtraction so that a huge offset or length cannot wrap around and pass.
    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= b_.size() && length <= b_.size() - offset;
    }
    // Font files are big-endian. Call has() for the bytes first.
    std::uint32_t u16(std::uint64_t at) const { return byte(at) << 8 | byte(at + 1); }
    std::uint32_t u32(std::uint64_t at) const { return u16(at) << 16 | u16(at + 2); }

private:
    std::uint32_t byte(std::uint64_t at) const { return static_cast<unsigned char>(b_[at]); }
    std::string_view b_;
};

// A four-letter table tag as the file stores it.
constexpr std::uint32_t tag(std::string_view t) {
    std::uint32_t v = 0;
    for (char c : t.substr(0, 4)) v = v << 8 | static_cast<unsigned char>(c);
    return v;
}

std::string tagName(std::uint32_t t) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(t >> (24 - 8 * i));
    return "\"" + s + "\"";
}

// The glyph index table points into the glyph table: every entry must stay inside it.
std::string glyphOffsetsProblem(const Reader& r, const Table& head, const Table& maxp,
                                const Table& loca, const Table& glyf) {
    // These two fields choose the entry width and give the glyph count. The minimum lengths in
    // fontFileProblem() guarantee they can be read.
    const bool longOffsets = r.u16(head.offset + 50) != 0;
    const std::uint64_t glyphs = r.u16(maxp.offset + 4);
    const std::uint64_t entry = longOffsets ? 4 : 2;
    // There is one entry more than there are glyphs, as each glyph ends where the next begins.
    // Three glyphs with short offsets need 4 * 2 = 8 bytes.
    if ((glyphs + 1) * entry > loca.length) return "its glyph index is shorter than its glyphs";
    for (std::uint64_t i = 0; i <= glyphs; ++i) {
        std::uint64_t at = loca.offset + i * entry;
        // Short offsets are stored halved, so a stored 256 means byte 512.
        std::uint64_t offset = longOffsets ? r.u32(at) : std::uint64_t{r.u16(at)} * 2;
        if (offset > glyf.length) return "a glyph lies outside its glyph table";
    }
    return {};
}

// The map starts with 4 bytes, then 8-byte records whose second half is an offset from the start
// of the map. The sums are 64-bit, so a 32-bit offset near its maximum cannot wrap.
std::string cmapProblem(const Reader& r, const Table& cmap) {
    const std::uint64_t subtables = r.u16(cmap.offset + 2);
    if (4 + 8 * subtables > cmap.length) return "its character map is cut short";
    for (std::uint64_t i = 0; i < subtables; ++i) {
        std::uint64_t offset = r.u32(cmap.offset + 4 + 8 * i + 4);
        if (offset + 4 > cmap.length) return "its character map points outside itself";
    }
    return {};
}

}  // namespace

std::string fontFileProblem(std::string_view bytes) {
    const Reader r(bytes);
    if (bytes.empty()) return "the file is empty";
    if (!r.has(0, 12)) return "the file is too short to be a font";
    // In a collection the directory starts at the first font's offset, but table offsets still
    // count from the start of the file.
    std::uint64_t start = 0;
    if (r.u32(0) == tag("ttcf")) {
        if (!r.has(12, 4)) return "the font collection is cut short";
        start = r.u32(12);
        if (!r.has(start, 12)) return "the font collection's first font is missing";
    }
    const std::uint32_t version = r.u32(start);
    if (version != 0x00010000 && version != tag("true") && version != tag("OTTO"))
        return "it does not begin like a TrueType or OpenType font";
    const std::uint64_t count = r.u16(start + 4);
    if (!r.has(start + 12, 16 * count)) return "its table directory is cut short";
    std::map<std::uint32_t, Table> tables;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = start + 12 + 16 * i;
        // A directory record is 16 bytes: tag, checksum, offset, length. If a tag is repeated, the
        // last record wins.
        Table t{r.u32(at + 8), r.u32(at + 12)};
        if (!r.has(t.offset, t.length))
            return "its table " + tagName(r.u32(at)) + " lies past the end of the file";
        tables[r.u32(at)] = t;
    }
    // The tables the rasteriser reads, with the least each must hold.
    const std::pair<const char*, std::uint32_t> needed[] = {
        {"cmap", 4}, {"head", 54}, {"hhea", 36}, {"hmtx", 0}, {"maxp", 6}};
    for (const auto& [name, least] : needed) {
        auto it = tables.find(tag(name));
        if (it == tables.end()) return std::string("it has no \"") + name + "\" table";
        if (it->second.length < least)
            return std::string("its \"") + name + "\" table is cut short";
    }
    if (std::string p = cmapProblem(r, tables[tag("cmap")]); !p.empty()) return p;
    const Table& hhea = tables[tag("hhea")];
    // hhea holds the number of full metric entries, 4 bytes each, so a count of 3 needs 12 bytes
    // of hmtx.
    if (std::uint64_t{r.u16(hhea.offset + 34)} * 4 > tables[tag("hmtx")].length)
        return "its \"hmtx\" table is cut short";
    // Fonts with CFF outlines keep their glyphs in that table and have no glyph index to check.
    if (tables.count(tag("CFF "))) return {};
    if (!tables.count(tag("glyf")) || !tables.count(tag("loca")))
        return "it has neither TrueType outlines nor a CFF table";
    return glyphOffsetsProblem(r, tables[tag("head")], tables[tag("maxp")], tables[tag("loca")],
                               tables[tag("glyf")]);
}

}  // namespace hs
