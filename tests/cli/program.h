// Runs a built program as a child process with its output in files, as a user's shell would.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tvr::testing {

struct Finished {
    bool exited = false; // ended by exit() rather than a signal
    int status = -1;     // exit status, or the signal number when not exited
    std::string out;
    std::string err;
};

class Program {
public:
    // Starts `program` with `args` and, added to the environment, `env` ("NAME=value"). Descriptors
    // without close-on-exec stay open in the child.
    Program(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& output_dir, const std::vector<std::string>& env = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return child; }
    void signal(int number) const;
    // Waits for the end of the program.
    Finished wait();

private:
    pid_t child = -1;
    std::filesystem::path out_path;
    std::filesystem::path err_path;
};

// Starts, waits and returns the result.
Finished run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& output_dir, const std::vector<std::string>& env = {});

std::string file_text(const std::filesystem::path& path);

} // namespace tvr::testing
