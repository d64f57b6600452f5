/*
 * Turns a RunRecord into one line of JSON and reads such a line back into the flat HistoryRecord.
 * On the way out, RecordLine builds the members that start and end records share, and AddEnd then
 * completes an end record. Text from outside goes through RecordText when written; when read, it
 * goes through the decoder that matches the line's format number. Reading is tolerant: a missing
 * member or one of the wrong type becomes an empty or default value, and only the format, kind and
 * run decide whether a line is accepted.
 */
#include "record/record_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "record/record_text.h"

namespace record {

namespace {

using Json = nlohmann::ordered_json;

// The digit count is a minimum, padded with zeros: 0x1F with 4 digits gives "001F", while a larger
// value keeps all its digits. An unsigned of 32 bits needs 8 digits and the terminator, so the
// buffer has room to spare.
std::string Hex(unsigned value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string Code(std::uint8_t value) { return "0x" + Hex(value, 2); }

// dump() throws on a string that is not valid UTF-8, so bytes from a drive or the command line
// must pass through RecordText before they enter the JSON.
Json Text(std::string_view bytes) { return RecordText(bytes); }

Json OptionalText(const std::optional<std::string>& text) { return text ? Text(*text) : Json(nullptr); }

Json PcJson(const platform::PcFacts& pc) {
    Json json = {{"simulated", pc.simulated},
                 {"vendor", OptionalText(pc.vendor)},
                 {"product", OptionalText(pc.product)},
                 {"board", OptionalText(pc.board)},
                 {"firmware", OptionalText(pc.firmware)},
                 {"kernel", OptionalText(pc.kernel)}};
    // The key exists only for a simulated PC; on a real one it is left out, not null.
    if (pc.simulated) json["scenario"] = OptionalText(pc.scenario);
    return json;
}

// An absent part becomes null rather than a missing key, as in the chip, image and backup builders
// below.
Json DriveJson(const std::optional<DriveFacts>& drive) {
    if (!drive) return nullptr;
    return {{"position", drive->position},
            {"model", OptionalText(drive->model)},
            {"version", OptionalText(drive->version)}};
}

Json ChipJson(const std::optional<ChipFacts>& chip) {
    if (!chip) return nullptr;
    return {{"maker", Code(chip->maker)}, {"device", Code(chip->device)}, {"name", chip->name}, {"mode", chip->mode}};
}

Json ImageJson(const std::optional<ImageFacts>& image) {
    if (!image) return nullptr;
    return {{"source", Text(image->source)},
            {"bytes", image->bytes},
            {"checksum", Hex(image->checksum, 4)},
            {"sha256", image->sha256}};
}

Json BackupJson(const std::optional<BackupFacts>& backup) {
    if (!backup) return nullptr;
    return {{"path", Text(backup->path)}, {"bytes", backup->bytes}, {"sha256", backup->sha256}};
}

// Three digits suit ports such as 0x1F0; a larger one such as 0xD000 simply takes four.
std::string Port(std::uint16_t port) { return "0x" + Hex(port, 3); }

Json ChannelJson(const ChannelFacts& channel) {
    return {{"kind", channel.kind},
            {"name", channel.name},
            {"source", OptionalText(channel.source)},
            {"command_block", Port(channel.commandBase)},
            {"control", Port(channel.controlPort)},
            {"interrupt_masked", channel.interruptMasked}};
}

// Null means that no probe was made, while an empty array means that one was made and listed no
// positions. The channel key is added only where the facts hold a channel.
Json PositionsJson(const std::optional<std::vector<ProbedPosition>>& positions) {
    if (!positions) return nullptr;
    Json list = Json::array();
    for (const ProbedPosition& p : *positions) {
        Json position = {{"label", p.label},
                         {"kind", p.kind},
                         {"device_type", p.deviceType ? Json(*p.deviceType) : Json(nullptr)},
                         {"model", OptionalText(p.model)},
                         {"version", OptionalText(p.version)}};
        if (p.channel) position["channel"] = ChannelJson(*p.channel);
        list.push_back(std::move(position));
    }
    return list;
}

Json VerifyJson(const std::optional<VerifyFacts>& verify) {
    if (!verify) return nullptr;
    Json difference = nullptr;
    if (const auto& d = verify->firstDifference) {
        difference = {
            {"address", "0x" + Hex(d->address, 4)}, {"expected", Code(d->expected)}, {"found", Code(d->found)}};
    }
    return {{"matches", verify->matches}, {"first_difference", difference}};
}

Json RetriesJson(const std::vector<ChunkRetry>& retries) {
    // Made an array explicitly: a default Json is null, so a run without retries would otherwise
    // be written as null instead of [].
    Json list = Json::array();
    for (const ChunkRetry& r : retries)
        list.push_back({{"address", "0x" + Hex(r.address, 4)}, {"extra_attempts", r.extraAttempts}});
    return list;
}

// Must run after RecordLine has set "trace", because it extends that object with the trace's final
// size and hash. Assigning to a key that is already there keeps its place in the ordered object.
void AddEnd(Json& json, const RunEnd& end) {
    json["positions"] = PositionsJson(end.positions);
    json["verify"] = VerifyJson(end.verify);
    json["retries"] = RetriesJson(end.retries);
    json["stop_request_held"] = end.stopRequestHeld;
    json["outcome"] = {{"code", end.outcome.code ? Json(*end.outcome.code) : Json(nullptr)},
                       {"message", end.outcome.message},
                       {"status", end.outcome.status}};
    json["elapsed_s"] = end.elapsedSeconds;
    json["notes"] = Text(end.notes);
    if (end.trace && json["trace"].is_object()) {
        json["trace"]["bytes"] = end.trace->bytes;
        json["trace"]["sha256"] = end.trace->sha256;
        json["trace"]["stops_at_event"] = end.trace->stopsAtEvent ? Json(*end.trace->stopsAtEvent) : Json(nullptr);
    } else {
        // Replaces even a path set by RecordLine, so an end record without trace facts does not
        // name a trace, and ParseRecordLine reads it as not traced.
        json["trace"] = nullptr;
    }
}

// A string member, or empty when it is missing or of another type.
std::string StringAt(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<int> IntegerAt(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    const auto value = found->get<std::int64_t>();
    // The range check keeps the narrowing to int below from changing the value; a number outside
    // it counts as missing.
    if (value < -1000000 || value > 1000000) return std::nullopt;
    return static_cast<int>(value);
}

// The result refers into object or to the static null, so object must outlive it. find() on a
// value that is not an object gives end(), which lets lookups be chained through absent members
// without checks.
const Json& MemberOrNull(const Json& object, const char* key) {
    static const Json kNull = nullptr;
    const auto found = object.find(key);
    return found != object.end() ? *found : kNull;
}

// Where the record was written: the stick it names, else the PC by its maker
// and product as the kernel's DMI table gave them.
std::string Origin(const Json& json, std::string (*bytes)(std::string_view)) {
    if (const std::string stick = StringAt(json, "stick"); !stick.empty()) {
        std::string origin = "stick ";
        return origin.append(bytes(stick));
    }
    const Json& pc = MemberOrNull(json, "pc");
    // contains() comes first because operator[] on a const object requires the key to exist.
    if (pc.is_object() && pc.contains("simulated") && pc["simulated"] == true) return "simulated PC";
    std::string origin = "PC";
    for (const char* key : {"vendor", "product"}) {
        if (const std::string part = StringAt(pc, key); !part.empty()) origin.append(" ").append(bytes(part));
    }
    // Still exactly "PC" when neither vendor nor product added anything.
    return origin == "PC" ? "PC of unknown make" : origin;
}

}  // namespace

// The presence of record.end alone decides between a start and an end record. dump() without
// indentation escapes line breaks inside strings, so the newline added at the end is the only one
// and the log keeps one record per line.
std::string RecordLine(const RunRecord& record) {
    Json json;
    json["format"] = kRecordFormat;
    json["record"] = record.end ? "end" : "start";
    json["run"] = record.run;
    json["time"] = record.time;
    json["program"] = {{"version", record.version}};
    json["task"] = record.task;
    Json options = Json::array();
    for (const std::string& word : record.options) options.push_back(Text(word));
    json["options"] = options;
    json["pc"] = PcJson(record.pc);
    json["stick"] = OptionalText(record.stick);
    json["drive"] = DriveJson(record.drive);
    json["chip"] = ChipJson(record.chip);
    json["image"] = ImageJson(record.image);
    json["backup"] = BackupJson(record.backup);
    json["trace"] = record.trace ? Json{{"path", Text(*record.trace)}} : Json(nullptr);
    if (record.end) AddEnd(json, *record.end);
    return json.dump() + "\n";
}

bool IsRecordLine(std::string_view line) {
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object;
    // IntegerAt then finds no format and the line is refused.
    const Json json = Json::parse(line, nullptr, false);
    const std::optional<int> format = IntegerAt(json, "format");
    return (format == kRecordFormat || format == kFirstRecordFormat) && !StringAt(json, "record").empty();
}

std::optional<HistoryRecord> ParseRecordLine(std::string_view line) {
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const std::optional<int> format = IntegerAt(json, "format");
    // An empty optional differs from both numbers, so a line without a format is refused here too.
    if (format != kRecordFormat && format != kFirstRecordFormat) return std::nullopt;
    // The two formats encode outside text differently, so the decoder is chosen once and used for
    // every member that was written through RecordText. Chip name and checksum were written as
    // they are and are read without it.
    std::string (*const bytes)(std::string_view) = format == kFirstRecordFormat ? FirstFormatBytes : RecordBytes;
    const std::string kind = StringAt(json, "record");
    HistoryRecord record;
    record.run = StringAt(json, "run");
    // Kind and run are required; from here on, whatever is missing just leaves its field empty or
    // at its default.
    if ((kind != "start" && kind != "end") || record.run.empty()) return std::nullopt;
    record.start = kind == "start";
    record.time = StringAt(json, "time");
    record.task = StringAt(json, "task");
    record.origin = Origin(json, bytes);
    const Json& drive = MemberOrNull(json, "drive");
    record.position = IntegerAt(drive, "position");
    record.model = bytes(StringAt(drive, "model"));
    record.version = bytes(StringAt(drive, "version"));
    record.chip = StringAt(MemberOrNull(json, "chip"), "name");
    record.checksum = StringAt(MemberOrNull(json, "image"), "checksum");
    record.backup = bytes(StringAt(MemberOrNull(json, "backup"), "path"));
    record.traced = MemberOrNull(json, "trace").is_object();
    record.trace = bytes(StringAt(MemberOrNull(json, "trace"), "path"));
    // A start record has no such key, and null is not a number, so the field stays empty there; a
    // negative time is dropped as well.
    if (const Json& elapsed = MemberOrNull(json, "elapsed_s"); elapsed.is_number() && elapsed >= 0) {
        record.elapsedSeconds = elapsed.get<double>();
    }
    const Json& outcome = MemberOrNull(json, "outcome");
    record.code = IntegerAt(outcome, "code");
    record.message = StringAt(outcome, "message");
    record.status = IntegerAt(outcome, "status").value_or(0);
    return record;
}

}  // namespace record
