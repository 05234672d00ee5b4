#include "program.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace tvr::testing {

namespace {

int counter = 0;

} // namespace

Program::Program(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& output_dir, const std::vector<std::string>& env)
{
    ++counter;
    out_path = output_dir / ("stdout_" + std::to_string(counter) + ".txt");
    err_path = output_dir / ("stderr_" + std::to_string(counter) + ".txt");

    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        env_text.emplace_back(*e);
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("Cannot start " + program.string());
}

Program::~Program()
{
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

void Program::signal(int number) const
{
    ::kill(child, number);
}

Finished Program::wait()
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    child = -1;
    Finished f;
    f.exited = WIFEXITED(status);
    f.status = f.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    f.out = file_text(out_path);
    f.err = file_text(err_path);
    return f;
}

Finished run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& output_dir, const std::vector<std::string>& env)
{
    Program p(program, args, output_dir, env);
    return p.wait();
}

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tvr::testing
