#pragma once

// PROJ, loaded the first time a grid is reprojected rather than when the
// program starts: it brings some thirty libraries (network, encryption, a
// database) whose loading would cost every start of the command line more
// than half its time.

#include <proj.h>

namespace bil {

struct ProjLibrary
{
    decltype(&proj_context_create) context_create;
    decltype(&proj_context_destroy) context_destroy;
    decltype(&proj_context_errno) context_errno;
    decltype(&proj_context_errno_string) context_errno_string;
    decltype(&proj_log_level) log_level;
    decltype(&proj_log_func) log_func;
    decltype(&proj_create_crs_to_crs) create_crs_to_crs;
    decltype(&proj_normalize_for_visualization) normalize_for_visualization;
    decltype(&proj_destroy) destroy;
    decltype(&proj_trans_generic) trans_generic;
};

// PROJ's functions; throws bil::Error, naming the library, when it cannot be
// loaded.
const ProjLibrary &projLibrary();

} // namespace bil
