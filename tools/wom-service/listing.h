// `wom-service list`: the stored submissions as text.
#pragma once

#include <cstdio>
#include <vector>

#include "store.h"

void print_submissions(const std::vector<SubmissionRecord>& submissions, std::FILE* out);
