// Atlas text reader. Properties are positional: a page is its name, an optional two-element
// "size", then format, filter and repeat; a region is its name, rotate, xy, size, optional split
// and pad (told apart by having four elements), orig, offset and index.
#include "Internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One error string per thread, so loads running on different threads don't overwrite each other's
// message.
thread_local std::string atlasError;

// A view into the atlas text that owns nothing, so it is only valid while that buffer lives. Use
// text() to get a copy that outlasts it.
struct Line {
    const char* begin;
    const char* end;
    bool empty() const { return begin == end; }
    std::string text() const { return std::string(begin, end); }
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

Line trim(const char* begin, const char* end) {
    while (begin < end && isSpace(*begin)) ++begin;
    while (end > begin && isSpace(end[-1])) --end;
    // A line of nothing but spaces trims to begin == end, which is how blank separator lines are
    // recognised.
    return {begin, end};
}

class LineReader {
public:
    LineReader(const char* data, int length) : cursor_(data), end_(data + length) {}
    bool atEnd() const { return cursor_ >= end_; }
    // Returns the next line trimmed, without its terminator. "\r\n" counts as one break, so
    // "a\r\nb" gives "a" and "b" with no blank line between them; a false blank line would end the
    // current page.
    Line next() {
        const char* start = cursor_;
        while (cursor_ < end_ && *cursor_ != '\n' && *cursor_ != '\r') ++cursor_;
        Line line = trim(start, cursor_);
        if (cursor_ < end_) {
            if (*cursor_ == '\r' && cursor_ + 1 < end_ && cursor_[1] == '\n') ++cursor_;
            ++cursor_;
        }
        // Counts lines already returned, so after the first call it is 1 and error messages name
        // the line just read.
        ++number_;
        return line;
    }
    int number() const { return number_; }

private:
    const char* cursor_;
    const char* end_;
    int number_ = 0;
};

// A "key: v1, v2, ..." line split into at most four trimmed values.
struct Tuple {
    std::string values[4];
    int count = 0;
};

// Splits at the first colon and does not look at the key. "size: 64, 32" gives count 2 with "64"
// and "32", while "repeat:" gives count 1 with an empty value. A line without a colon, including a
// blank one, fails.
bool readTuple(const Line& line, Tuple* tuple) {
    const char* colon = line.begin;
    while (colon < line.end && *colon != ':') ++colon;
    if (colon == line.end) return false;
    const char* start = colon + 1;
    tuple->count = 0;
    while (tuple->count < 4) {
        const char* comma = start;
        while (comma < line.end && *comma != ',') ++comma;
        tuple->values[tuple->count++] = trim(start, comma).text();
        if (comma == line.end) break;
        start = comma + 1;
    }
    return true;
}

// Accepts only text that is a number to its end, so "12px" fails, and leaves *value alone on
// failure. The bound of one billion also keeps the sum of two parsed values, as used for region
// edges, within a 32-bit int.
bool parseInt(const std::string& text, int* value) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but never resets it, so an old error would otherwise reject a
    // valid number.
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < -1000000000L || parsed > 1000000000L) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsIgnoreCase(const std::string& a, const char* b) {
    size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The position in each table is cast straight to the matching enum, so the order here must follow
// the enum's values. Slot 0 is what an unknown name maps to.
const char* const formatNames[] = {"",       "Alpha",    "Intensity", "LuminanceAlpha",
                                   "RGB565", "RGBA4444", "RGB888",    "RGBA8888"};
const char* const filterNames[] = {"",
                                   "Nearest",
                                   "Linear",
                                   "MipMap",
                                   "MipMapNearestNearest",
                                   "MipMapLinearNearest",
                                   "MipMapNearestLinear",
                                   "MipMapLinearLinear"};

// Starts at 1 to skip the empty slot. With filterNames, "linear" returns 2; an unknown name
// returns 0 and does not fail the parse.
template <size_t N>
int lookupName(const char* const (&names)[N], const std::string& value) {
    for (size_t i = 1; i < N; ++i)
        if (equalsIgnoreCase(value, names[i])) return static_cast<int>(i);
    return 0;
}

class AtlasParser {
public:
    AtlasParser(const char* data, int length, const char* dir) : reader_(data, length), dir_(dir ? dir : "") {}

    // Pages and regions are appended in file order. Each node is linked into the atlas before its
    // properties are read, so when a read fails the half-filled node is still reachable and
    // spAtlas_dispose can free it.
    bool parse(spAtlas* atlas) {
        spAtlasPage* lastPage = nullptr;
        spAtlasRegion* lastRegion = nullptr;
        spAtlasPage* page = nullptr;
        while (!reader_.atEnd()) {
            Line line = reader_.next();
            if (line.empty()) {
                // Closes the page, so the next non-blank line is taken as a page name instead of a
                // region name. Several blank lines in a row have the same effect as one.
                page = nullptr;
                continue;
            }
            if (!page) {
                page = static_cast<spAtlasPage*>(_spCalloc(1, sizeof(spAtlasPage)));
                page->atlas = atlas;
                page->name = _spStrdup(line.text().c_str());
                if (lastPage)
                    lastPage->next = page;
                else
                    atlas->pages = page;
                lastPage = page;
                if (!readPage(page)) return false;
                continue;
            }
            spAtlasRegion* region = static_cast<spAtlasRegion*>(_spCalloc(1, sizeof(spAtlasRegion)));
            region->page = page;
            region->name = _spStrdup(line.text().c_str());
            if (lastRegion)
                lastRegion->next = region;
            else
                atlas->regions = region;
            lastRegion = region;
            if (!readRegion(region)) return false;
        }
        // Reached when the text is empty or holds only blank lines.
        if (!atlas->pages) return fail("the atlas has no page");
        return true;
    }

private:
    bool fail(const std::string& message) {
        atlasError = "atlas line " + std::to_string(reader_.number()) + ": " + message;
        return false;
    }

    // Consumes one line. The text in "what" is only used in messages and is not compared with the
    // key in the file, so the order of calls alone decides what a line means.
    bool nextTuple(Tuple* tuple, const char* what) {
        if (reader_.atEnd()) return fail(std::string("missing ") + what);
        Line line = reader_.next();
        if (!readTuple(line, tuple)) return fail(std::string("expected ") + what);
        return true;
    }

    bool ints(const Tuple& tuple, int count, int* values, const char* what) {
        if (tuple.count != count) return fail(std::string("wrong value count for ") + what);
        for (int i = 0; i < count; ++i)
            if (!parseInt(tuple.values[i], &values[i])) return fail(std::string("bad number in ") + what);
        return true;
    }

    bool readPage(spAtlasPage* page) {
        Tuple tuple;
        if (!nextTuple(&tuple, "page format")) return false;
        // Two values mean this is the optional size line, since format has just one. "size:
        // 1024,512" is stored and another line is read for the format.
        if (tuple.count == 2) {
            int size[2] = {0, 0};
            if (!ints(tuple, 2, size, "page size")) return false;
            if (size[0] < 0 || size[1] < 0) return fail("negative page size");
            page->width = size[0];
            page->height = size[1];
            if (!nextTuple(&tuple, "page format")) return false;
        }
        if (tuple.count != 1) return fail("wrong value count for format");
        page->format = static_cast<spAtlasFormat>(lookupName(formatNames, tuple.values[0]));
        if (!nextTuple(&tuple, "filter")) return false;
        if (tuple.count != 2) return fail("wrong value count for filter");
        page->minFilter = static_cast<spAtlasFilter>(lookupName(filterNames, tuple.values[0]));
        page->magFilter = static_cast<spAtlasFilter>(lookupName(filterNames, tuple.values[1]));
        if (!nextTuple(&tuple, "repeat")) return false;
        if (tuple.count != 1) return fail("wrong value count for repeat");
        const std::string& repeat = tuple.values[0];
        // "x" repeats u and clamps v, "xy" repeats both, and other text clamps both. The
        // comparison is case-sensitive.
        page->uWrap = (repeat == "x" || repeat == "xy") ? SP_ATLAS_REPEAT : SP_ATLAS_CLAMPTOEDGE;
        page->vWrap = (repeat == "y" || repeat == "xy") ? SP_ATLAS_REPEAT : SP_ATLAS_CLAMPTOEDGE;

        std::string path = dir_.empty() ? std::string(page->name) : dir_ + "/" + page->name;
        // Runs after format, filters and wrap are set, so the texture code can read them from the
        // page. The size is checked only afterwards, which lets this call supply it when the file
        // has no size line.
        _spAtlasPage_createTexture(page, path.c_str());
        // readRegion divides by both dimensions, so neither may be zero.
        if (page->width <= 0 || page->height <= 0) return fail(std::string("page '") + page->name + "' has no size");
        return true;
    }

    bool readRegion(spAtlasRegion* region) {
        Tuple tuple;
        if (!nextTuple(&tuple, "rotate")) return false;
        if (tuple.count != 1) return fail("wrong value count for rotate");
        region->rotate = tuple.values[0] == "true";
        int xy[2] = {0, 0}, size[2] = {0, 0}, values[4] = {0, 0, 0, 0};
        if (!nextTuple(&tuple, "xy") || !ints(tuple, 2, xy, "xy")) return false;
        if (!nextTuple(&tuple, "size") || !ints(tuple, 2, size, "size")) return false;
        region->x = xy[0];
        region->y = xy[1];
        // Stored sizes are positive, while the UVs below use the signed values from the file.
        region->width = std::abs(size[0]);
        region->height = std::abs(size[1]);
        const spAtlasPage* page = region->page;
        float pageWidth = static_cast<float>(page->width), pageHeight = static_cast<float>(page->height);
        region->u = xy[0] / pageWidth;
        region->v = xy[1] / pageHeight;
        // A rotated region lies on its side in the page, so width and height swap. With xy 10,20
        // and size 30,40 on a 100x200 page, u2 and v2 are 0.5 and 0.25 when rotated, but 0.4 and
        // 0.3 when not.
        if (region->rotate) {
            region->u2 = (xy[0] + size[1]) / pageWidth;
            region->v2 = (xy[1] + size[0]) / pageHeight;
        } else {
            region->u2 = (xy[0] + size[0]) / pageWidth;
            region->v2 = (xy[1] + size[1]) / pageHeight;
        }
        // This line may turn out to be split, pad or orig. Four values mean split, and a second
        // line of four means pad, so pad can only follow split. The first line without four values
        // must be orig, which ints() checks by asking for exactly two.
        if (!nextTuple(&tuple, "orig")) return false;
        if (tuple.count == 4) {
            if (!ints(tuple, 4, values, "split")) return false;
            region->splits = newArray4(values);
            if (!nextTuple(&tuple, "orig")) return false;
            if (tuple.count == 4) {
                if (!ints(tuple, 4, values, "pad")) return false;
                region->pads = newArray4(values);
                if (!nextTuple(&tuple, "orig")) return false;
            }
        }
        if (!ints(tuple, 2, values, "orig")) return false;
        region->originalWidth = values[0];
        region->originalHeight = values[1];
        if (!nextTuple(&tuple, "offset") || !ints(tuple, 2, values, "offset")) return false;
        region->offsetX = values[0];
        region->offsetY = values[1];
        if (!nextTuple(&tuple, "index") || !ints(tuple, 1, values, "index")) return false;
        region->index = values[0];
        return true;
    }

    // Gives the region its own copy, because the caller reuses its buffer for later properties.
    // spAtlas_dispose frees it.
    static int* newArray4(const int* values) {
        int* array = spine_internal::newArray<int>(4);
        std::memcpy(array, values, 4 * sizeof(int));
        return array;
    }

    LineReader reader_;
    std::string dir_;
};

}  // namespace

// Returns an empty string after a successful load. The pointer refers to this thread's string, so
// copy the text before loading another atlas on the same thread.
const char* spAtlas_getError(void) { return atlasError.c_str(); }

// Names are copied out of the text, so the caller may release data once this returns. On failure
// the partial atlas is disposed, null is returned and spAtlas_getError holds the reason.
spAtlas* spAtlas_create(const char* data, int length, const char* dir, void* rendererObject) {
    atlasError.clear();
    if (!data || length < 0) {
        atlasError = "no atlas text";
        return nullptr;
    }
    spAtlas* atlas = static_cast<spAtlas*>(_spCalloc(1, sizeof(spAtlas)));
    // Set before parsing so that texture creation can reach it through page->atlas.
    atlas->rendererObject = rendererObject;
    AtlasParser parser(data, length, dir);
    if (!parser.parse(atlas)) {
        spAtlas_dispose(atlas);
        return nullptr;
    }
    return atlas;
}

spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject) {
    std::string dir;
    // Keeps the folder without its trailing slash, as readPage adds one: "a/b.atlas" gives "a". A
    // path without a slash leaves dir empty, and page names are then used as they are.
    if (const char* slash = std::strrchr(path, '/')) dir.assign(path, slash);
    int length = 0;
    char* data = _spUtil_readFile(path, &length);
    if (!data) {
        atlasError = std::string("cannot read atlas file ") + path;
        return nullptr;
    }
    spAtlas* atlas = spAtlas_create(data, length, dir.c_str(), rendererObject);
    std::free(data);
    return atlas;
}

// Also handles an atlas whose parse stopped halfway. Each next pointer is read before its node is
// freed, and a page without a rendererObject has no texture to release.
void spAtlas_dispose(spAtlas* atlas) {
    if (!atlas) return;
    for (spAtlasPage* page = atlas->pages; page;) {
        spAtlasPage* next = page->next;
        if (page->rendererObject) _spAtlasPage_disposeTexture(page);
        _spFree(page->name);
        _spFree(page);
        page = next;
    }
    for (spAtlasRegion* region = atlas->regions; region;) {
        spAtlasRegion* next = region->next;
        _spFree(region->name);
        _spFree(region->splits);
        _spFree(region->pads);
        _spFree(region);
        region = next;
    }
    _spFree(atlas);
}

// Linear search with an exact, case-sensitive match. When several regions share a name, as frames
// told apart by index may, the first in file order is returned.
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name) {
    for (spAtlasRegion* region = atlas->regions; region; region = region->next)
        if (std::strcmp(region->name, name) == 0) return region;
    return nullptr;
}
