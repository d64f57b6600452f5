#pragma once
// The taking apart of one TOML table of a scenario file, for the scenario
// reader: typed values with their ranges, choices among names, nested
// tables, and the refusal of a key the table does not know, with the known
// key nearest to it, or that nobody took. Every refusal names the file, the
// line and the key.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <toml++/toml.h>
#include <vector>

#include "sim/scenario.h"

namespace sim::scenario_toml {

// Thrown inside the reader, caught at its top: the first error ends the read.
struct Refusal {
    ScenarioError error;
};

// A value as the file names it: pacing = "fast".
template <class T>
struct Named {
    std::string_view name;
    T value;
};

constexpr std::string_view TypeName(toml::node_type type) {
    switch (type) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a floating-point number";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
        case toml::node_type::none: break;
    }
    return "nothing";
}

inline int LineOf(const toml::source_region& where) { return static_cast<int>(where.begin.line); }

// The edits that turn a into b: a character put in, taken out, changed, or
// two neighbours swapped ("nmae" is one from "name").
inline std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The known key a misspelt one was most likely meant to be: close enough
// that a third of it or more is still as written. Empty when none is.
inline std::string_view NearestKey(std::string_view key, std::span<const std::string_view> known) {
    std::string_view nearest;
    std::size_t best = 0;
    for (const std::string_view candidate : known) {
        const std::size_t distance = EditDistance(key, candidate);
        if (3 * distance <= candidate.size() && (nearest.empty() || distance < best)) {
            nearest = candidate;
            best = distance;
        }
    }
    return nearest;
}

// One table of the file, with the keys a table of its kind may hold. A key
// outside them is refused at once, before anything is read, so that a
// misspelt key is named as such and not taken for a missing one. The keys
// are then taken one by one; one that no one took does not belong where it
// is, and Done refuses it.
class Fields {
public:
    Fields(const std::string& file, const toml::table& table, std::string path, std::span<const std::string_view> known)
        : file_(file), table_(table), path_(std::move(path)) {
        for (const auto& [key, node] : table_) {
            if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
            const std::string_view nearest = NearestKey(key.str(), known);
            std::string message = "unknown key";
            if (!nearest.empty()) message += "; did you mean \"" + std::string(nearest) + "\"?";
            throw Refusal{{file_, LineOf(key.source()), PathOf(key.str()), message}};
        }
    }

    const std::string& File() const { return file_; }
    std::string PathOf(std::string_view key) const { return path_.empty() ? std::string(key) : path_ + "." + std::string(key); }
    bool Has(std::string_view key) const { return table_.contains(key); }

    [[noreturn]] void Fail(const toml::node& node, std::string_view key, std::string message) const {
        throw Refusal{{file_, LineOf(node.source()), PathOf(key), std::move(message)}};
    }
    // At the key's line, or at the table's where the key is missing.
    [[noreturn]] void FailHere(std::string_view key, std::string message) const {
        const toml::node* node = table_.get(key);
        const int line = LineOf(node != nullptr ? node->source() : table_.source());
        throw Refusal{{file_, line, PathOf(key), std::move(message)}};
    }

    // The node at key, taken; nullptr when the table has none.
    const toml::node* Take(std::string_view key) {
        const toml::node* node = table_.get(key);
        if (node != nullptr) taken_.emplace_back(key);
        return node;
    }
    const toml::node& Need(std::string_view key) {
        const toml::node* node = Take(key);
        if (node == nullptr) FailHere(key, "missing");
        return *node;
    }

    std::int64_t Int(std::string_view key, std::int64_t min, std::int64_t max, std::int64_t fallback) {
        const toml::node* node = Take(key);
        return node != nullptr ? IntOf(*node, key, min, max) : fallback;
    }
    std::int64_t NeedInt(std::string_view key, std::int64_t min, std::int64_t max) {
        return IntOf(Need(key), key, min, max);
    }
    std::int64_t IntOf(const toml::node& node, std::string_view key, std::int64_t min, std::int64_t max) const {
        Expect(node, key, toml::node_type::integer);
        const std::int64_t value = *node.value<std::int64_t>();
        if (value < min || value > max) {
            Fail(node, key, std::to_string(value) + " is out of range (" + std::to_string(min) + " to " +
                                std::to_string(max) + ")");
        }
        return value;
    }
    bool Bool(std::string_view key, bool fallback) {
        const toml::node* node = Take(key);
        if (node == nullptr) return fallback;
        Expect(*node, key, toml::node_type::boolean);
        return *node->value<bool>();
    }
    std::optional<std::string> String(std::string_view key) {
        const toml::node* node = Take(key);
        if (node == nullptr) return std::nullopt;
        Expect(*node, key, toml::node_type::string);
        return *node->value<std::string>();
    }
    std::string TextField(std::string_view key, std::size_t maxLength, std::string fallback) {
        const std::optional<std::string> text = String(key);
        if (!text) return fallback;
        if (text->size() > maxLength) {
            Fail(*table_.get(key), key, "\"" + *text + "\" is longer than its " + std::to_string(maxLength) +
                                            " characters");
        }
        return *text;
    }
    template <class T>
    T Choice(std::string_view key, std::span<const Named<T>> choices, T fallback) {
        const toml::node* node = Take(key);
        return node != nullptr ? ChoiceOf(*node, key, choices) : fallback;
    }
    template <class T>
    T ChoiceOf(const toml::node& node, std::string_view key, std::span<const Named<T>> choices) const {
        Expect(node, key, toml::node_type::string);
        const std::string text = *node.value<std::string>();
        for (const auto& choice : choices) {
            if (choice.name == text) return choice.value;
        }
        std::string known;
        for (const auto& choice : choices) known += (known.empty() ? "\"" : ", \"") + std::string(choice.name) + "\"";
        Fail(node, key, "\"" + text + "\" is none of " + known);
    }
    const toml::table* Table(std::string_view key) {
        const toml::node* node = Take(key);
        if (node == nullptr) return nullptr;
        Expect(*node, key, toml::node_type::table);
        return node->as_table();
    }
    // The tables of an array of tables ([[key]] in the file).
    std::vector<const toml::table*> Tables(std::string_view key) {
        const toml::node* node = Take(key);
        if (node == nullptr) return {};
        const toml::array* array = node->as_array();
        if (array == nullptr || !array->is_array_of_tables()) {
            Fail(*node, key, "expected tables ([[" + PathOf(key) + "]]), found " +
                                 std::string(TypeName(array == nullptr ? node->type() : toml::node_type::array)));
        }
        std::vector<const toml::table*> tables;
        for (const toml::node& element : *array) tables.push_back(element.as_table());
        return tables;
    }

    // Refuses the first key that nobody took, as unknown where it stands
    // (a chip on an ATA disk).
    void Done(std::string_view where = {}) const {
        for (const auto& [key, node] : table_) {
            if (std::find(taken_.begin(), taken_.end(), key.str()) != taken_.end()) continue;
            throw Refusal{{file_, LineOf(key.source()), PathOf(key.str()),
                           where.empty() ? "unknown key" : "unknown key " + std::string(where)}};
        }
    }

    void Expect(const toml::node& node, std::string_view key, toml::node_type type) const {
        if (node.type() != type) {
            Fail(node, key, "expected " + std::string(TypeName(type)) + ", found " + std::string(TypeName(node.type())));
        }
    }

private:
    const std::string& file_;
    const toml::table& table_;
    std::string path_;
    std::vector<std::string> taken_;
};

}  // namespace sim::scenario_toml
