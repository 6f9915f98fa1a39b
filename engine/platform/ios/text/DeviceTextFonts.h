#pragma once

#include "core/files/ReplacedFiles.h"

#include <pango/pango.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qf {

// The fonts that device text is drawn with, and the Pango context that lays it out: shaping,
// bidirectional order, font fallback and line breaking are Pango's. A font name with a file
// extension ("fonts/Marker.ttf") names a font file, resolved through the file service and added to
// fontconfig as an application font, or else an installed font of the same family as the file's base
// name; any other name, or a font that cannot be found, is the system font ("sans-serif", its bold
// face when asked). A font file is under the rule of every cache read from files: once a notice of
// replaced files (an asset update) outdates it (replaced in place, or its name now finding another
// file), it is taken out of fontconfig, and the next text asking for it reads the file the name finds
// then. Fontconfig, which other libraries of the process (GTK, once a web page was shown) use too, is
// never finalised. Main thread only.
class DeviceTextFonts {
public:
    static DeviceTextFonts* getInstance();

    // A new layout on the shared context, with no font; owned by the caller (g_object_unref). Null
    // when Pango could not start.
    PangoLayout* newLayout();
    // The same, for paragraphs that all read in that direction (left to right unless PANGO_DIRECTION_RTL),
    // whatever their letters.
    PangoLayout* newLayout(PangoDirection paragraphDirection);

    // The font a name means at size pixels; owned by the caller (pango_font_description_free).
    PangoFontDescription* fontFor(const std::string& fontName, bool bold, float size);

    // Logs, once per script, the characters of the laid-out text that no installed font has (Pango
    // draws them as boxes).
    void reportMissingScripts(PangoLayout* layout);

    DeviceTextFonts(const DeviceTextFonts&) = delete;
    DeviceTextFonts& operator=(const DeviceTextFonts&) = delete;
    ~DeviceTextFonts();

private:
    DeviceTextFonts();

    // The family to ask Pango for; empty for the system font.
    std::string familyForName(const std::string& fontName);
    std::string fileFamily(const std::string& name, const std::string& path);
    bool isInstalledFamily(const std::string& family);
    // Takes the font files the notice outdates out of fontconfig (which keeps the others).
    void forgetOutdatedFiles(const ReplacedFiles& replaced);
    // Another file of a family and style (an older version under another path) gives way to the one
    // read now.
    void forgetFace(const std::string& family, const std::string& style);
    // Makes fontconfig's application fonts again from the files kept.
    void registerKeptFiles();

    PangoFontMap* _fontMap = nullptr;
    // A context as every layout here has them.
    static PangoContext* newContext(PangoFontMap* fontMap);

    PangoContext* _context = nullptr;
    // Made when first asked for.
    PangoContext* _leftToRight = nullptr;
    PangoContext* _rightToLeft = nullptr;
    // A font file read, by full path: its family ("" when it is no usable font, reported once), the
    // names that led to it, and the path fontconfig has it under.
    struct FontFile {
        std::string family;
        std::string style;
        std::vector<FileSource> sources;
        std::string registeredPath;
    };
    // A file name is resolved afresh each time, since the search paths may change. Of files of one
    // family and style, only the last read is kept: fontconfig would pick the first.
    std::map<std::string, FontFile> _fontFiles;
    // How often each full path was added to fontconfig: a file replaced in place is added under a
    // spelling of its path never used before, so that no cache keyed by path (cairo's faces) gives
    // the old file's glyphs.
    std::map<std::string, int> _timesRegistered;
    std::map<std::string, bool> _installedFamilies;
    std::set<std::string> _reportedScripts;
};

} // namespace qf
