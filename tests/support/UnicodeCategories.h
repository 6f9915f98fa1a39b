#pragma once

// Unicode's general categories as the unicode-data package's UnicodeData.txt gives them, for tables
// of cases that put a character of every category somewhere: a few code points of each category,
// spread over it (its first and last among them). Unassigned code points (Cn) are what the file leaves
// out; surrogates (Cs) cannot stand in UTF-8 text and are not given. And texts of runs of tabs with
// such characters between them.

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {

constexpr const char* kUnicodeData = "/usr/share/unicode/UnicodeData.txt";

struct CategorySample {
    std::string category; // "Lu", "Mn", "Cf", ...
    std::vector<char32_t> characters;
};

namespace unicode_categories_detail {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

inline std::vector<char32_t> spread(const Ranges& ranges, size_t count)
{
    uint64_t total = 0;
    for (const auto& [first, last] : ranges) {
        total += last - first + 1;
    }
    std::vector<char32_t> picked;
    for (size_t index = 0; index < count && total > 0; ++index) {
        uint64_t at = count > 1 ? index * (total - 1) / (count - 1) : 0;
        for (const auto& [first, last] : ranges) {
            if (at <= last - first) {
                picked.push_back(static_cast<char32_t>(first + at));
                break;
            }
            at -= last - first + 1;
        }
    }
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    return picked;
}

} // namespace unicode_categories_detail

// Up to perCategory code points of each category but Cs, in the file's order of categories (Cn
// last); empty when the file cannot be read.
inline std::vector<CategorySample> generalCategorySamples(size_t perCategory)
{
    using unicode_categories_detail::Ranges;
    std::ifstream in(kUnicodeData);
    std::vector<std::string> order;
    std::map<std::string, Ranges> ranges;
    Ranges assigned;
    std::string line;
    char32_t rangeFirst = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string code;
        std::string name;
        std::string category;
        if (!std::getline(fields, code, ';') || !std::getline(fields, name, ';')
            || !std::getline(fields, category, ';')) {
            continue;
        }
        const auto character = static_cast<char32_t>(std::stoul(code, nullptr, 16));
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ", First>") == 0) {
            rangeFirst = character;
            continue;
        }
        const bool closesRange = name.size() > 7 && name.compare(name.size() - 7, 7, ", Last>") == 0;
        const char32_t first = closesRange ? rangeFirst : character;
        assigned.emplace_back(first, character);
        if (ranges.find(category) == ranges.end()) {
            order.push_back(category);
        }
        ranges[category].emplace_back(first, character);
    }
    std::vector<CategorySample> samples;
    if (assigned.empty()) {
        return samples;
    }
    Ranges unassigned;
    char32_t next = 0;
    for (const auto& [first, last] : assigned) {
        if (first > next) {
            unassigned.emplace_back(next, first - 1);
        }
        next = last + 1;
    }
    if (next <= 0x10FFFF) {
        unassigned.emplace_back(next, 0x10FFFF);
    }
    for (const std::string& category : order) {
        if (category != "Cs") {
            samples.push_back({category, unicode_categories_detail::spread(ranges[category], perCategory)});
        }
    }
    samples.push_back({"Cn", unicode_categories_detail::spread(unassigned, perCategory)});
    return samples;
}

inline std::string utf8Of(char32_t character)
{
    char bytes[6];
    return std::string(bytes, static_cast<size_t>(g_unichar_to_utf8(character, bytes)));
}

// The same samples as UTF-8 texts of one character each.
struct CategoryTexts {
    std::string category;
    std::vector<std::string> characters;
};

inline std::vector<CategoryTexts> generalCategoryTexts(size_t perCategory)
{
    std::vector<CategoryTexts> texts;
    for (const CategorySample& sample : generalCategorySamples(perCategory)) {
        texts.push_back({sample.category, {}});
        for (const char32_t character : sample.characters) {
            texts.back().characters.push_back(utf8Of(character));
        }
    }
    return texts;
}

// One paragraph for each of between: a letter, then count times tab and it, then words.
inline std::string tabRunParagraphs(const std::vector<std::string>& between, size_t count,
                                    const std::string& tab = "\t")
{
    std::string text;
    for (const std::string& each : between) {
        text += text.empty() ? "a" : "\na";
        for (size_t at = 0; at < count; ++at) {
            text += tab;
            text += each;
        }
        text += " lorem ipsum";
    }
    return text;
}

} // namespace qf::test
