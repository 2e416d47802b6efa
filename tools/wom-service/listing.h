// `wom-service list`: the stored submissions as text, read page by page.
#pragma once

#include <cstdio>

#include "store.h"

WOM_WUR StoreStatus print_submissions(Store& store, std::FILE* out);
/* Prints every stored submission to out, then the count, reading the store a page at a time so
   a listing of any size takes little memory. A failure when the store cannot be read; what was
   printed before it stays printed, without the count. */
