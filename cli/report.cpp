/*
 * Writes a JSON object by hand as one line of text. ReportLine joins members whose values are
 * already JSON, made by Number, OrNull or JsonString; Field starts each with a comma, so the first
 * member, input, is written without it.
 */
#include "cli/report.h"

#include <cstdio>
#include <optional>

namespace {

// Six significant digits, so whole numbers below 1,000,000 come out in full, without a decimal
// point.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

template <class Value>
std::string OrNull(const std::optional<Value>& value)
{
    return value ? Number(static_cast<double>(*value)) : "null";
}

std::string Field(const char* name, const std::string& json)
{
    return std::string(",\"") + name + "\":" + json;
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string json = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be escaped as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string ReportLine(const Job& job, const Outcome& outcome)
{
    const MethodUsed& used = outcome.used;
    std::string line = "{\"input\":" + JsonString(job.input);
    line += Field("output", JsonString(job.output));
    line += Field("width", Number(outcome.width)) + Field("height", Number(outcome.height));
    line += Field("method", JsonString(MethodName(used.method)));
    line += Field("threshold", OrNull(used.threshold));
    // Unlike threshold, a parameter that was not used is left out, not written as null.
    if (used.window)
        line += Field("window", Number(*used.window));
    // 340 thousandths are written as 0.34.
    if (used.kThousandths)
        line += Field("k", Number(*used.kThousandths / 1000.0));
    if (used.percent)
        line += Field("percent", Number(*used.percent));
    line += Field("despeckle", Number(used.despeckle));
    line += Field("milliseconds", Number(outcome.milliseconds));
    line += Field("error", outcome.error ? JsonString(*outcome.error) : "null");
    return line + "}\n";
}
