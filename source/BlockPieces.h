#pragma once

#include <algorithm>

//==============================================================================
// Hosts may hand over more samples at once than anything was prepared for. Everything that takes
// such a run cuts it here: process (start, length) is called for consecutive pieces of at most
// maxLength samples that together cover [0, total), in order. Our signal path sounds exactly the
// same however a run is cut, so the cut is free to follow whatever the storage allows.
template <typename Count, typename Process>
void forEachPiece (Count total, Count maxLength, Process&& process)
{
    for (Count start = 0; start < total; start += maxLength)
        process (start, std::min (maxLength, static_cast<Count> (total - start)));
}
