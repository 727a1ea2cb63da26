#include "cli/plan.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "core/translate.h"
#include "formats/write/result.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

std::set<FileId> InputFiles(const std::vector<std::string>& inputs)
{
    std::set<FileId> files;
    struct stat status{};
    for (const std::string& input : inputs)
        if (input != "-" && stat(input.c_str(), &status) == 0)
            files.emplace(status.st_dev, status.st_ino);
    return files;
}

// Whether path names one of files, by whatever name.
bool IsOneOf(const std::string& path, const std::set<FileId>& files)
{
    struct stat status{};
    return path != "-" && stat(path.c_str(), &status) == 0 && files.contains(FileId{status.st_dev, status.st_ino});
}

// The output's path as written, for telling two outputs apart when neither exists yet.
std::string Normal(const std::string& path)
{
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

} // namespace

std::string OutputNameFor(const std::string& input, const Options& options)
{
    const std::filesystem::path in = input == "-" ? std::filesystem::path("stdin") : std::filesystem::path(input);
    if (options.output && !options.outputIsFolder)
        return *options.output;
    const std::string name = in.stem().string() + "." + std::string(ResultSuffix(options.format));
    const std::filesystem::path folder = options.output ? std::filesystem::path(*options.output) : in.parent_path();
    return (folder / name).string();
}

std::vector<Job> PlanJobs(const Options& options)
{
    const std::set<FileId> inputs = InputFiles(options.inputs);
    std::map<std::string, std::string> outputs; // the normal path of each output, and its input
    std::vector<Job> jobs;
    for (const std::string& input : options.inputs) {
        Job job{input, OutputNameFor(input, options), {}};
        const auto [earlier, fresh] = job.output == "-" ? std::pair{outputs.end(), true}
                                                         : outputs.emplace(Normal(job.output), input);
        if (IsOneOf(job.output, inputs))
            // TRANSLATORS: the input's name, then its output's.
            job.refusal = Format(_("%s: not written: its output %s is an input file, which is never written over"),
                                 input.c_str(), job.output.c_str());
        else if (!fresh)
            // TRANSLATORS: the input's name, its output's, then the other input's name.
            job.refusal = Format(_("%s: not written: its output %s is the output of %s already"), input.c_str(),
                                 job.output.c_str(), earlier->second.c_str());
        jobs.push_back(std::move(job));
    }
    return jobs;
}
