#pragma once
// The commands of veltrane-lnk; each takes the arguments after its name and returns
// the exit code (cli::ExitOk, ExitFailure, ExitUsage).

#include <vector>

namespace cli {

int CheckLinks(const std::vector<const char *> &args);
int Create(const std::vector<const char *> &args);
int Desktop(const std::vector<const char *> &args);
int Edit(const std::vector<const char *> &args);
int Retarget(const std::vector<const char *> &args);
int Scan(const std::vector<const char *> &args);
int Show(const std::vector<const char *> &args);

}  // namespace cli
