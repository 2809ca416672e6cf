#pragma once

// Loading a grid file, or several tiles as one, into a grid value: the
// readers find the samples and the caller answers the layout question
// through callbacks. A grid of no use or beyond memory is refused with a
// bil::Error of kind Refused before a sample is read.

#include "elevation/grid/uGrid.h"
#include "elevation/read/uReader.h"

#include <functional>

namespace bil {

struct LoadCallbacks
{
    // Asks for the layout of a file without a usable header, starting from
    // the one proposed; false cancels. Unset: a cancel.
    std::function<bool(const QString &path, GridLayout &layout)> askLayout;
    int64_t capacity = 0; // the most samples to hold; 0: as many as memory holds
    // Where 16-bit samples go instead of the grid's own memory, when there
    // is room for them: wholeRoom samples.
    int16_t *wholeInto = nullptr;
    int64_t wholeRoom = 0;
    int threads = coreCount(); // the most a reader spreads over
    // The cells of source that will be used, asked before its samples are
    // read: a reader that can skip the others leaves them unread, and
    // undefined. Unset, or nullopt: all of them.
    std::function<std::optional<CellRegion>(const GridSource &source)> wanted{};
    // Hears how far reading has got, and may stop it (unset: never stopped).
    Progress progress{};
    // Hears what was read otherwise than the file says: heights no ground
    // has, read as missing (unset: not told).
    std::function<void(const QString &text)> warn{};
};

// How the samples of path are read: by the reader of its kind, else as its
// header or the layout question lays them out. Nullopt when the question
// was cancelled, or the header gave -1 for a width, as a cancel does.
// Throws bil::Error naming the file when it is no grid file or checkPlace
// refuses where it lies.
std::optional<GridSource> findSource(const QString &path, const LoadCallbacks &callbacks);

// The 16-bit samples of path as layout lays them out, in host order.
GridSource rawSource(const QString &path, const GridLayout &layout,
                     std::optional<bil::GeoReference> geo);

// Refuses, naming path and the value, a georeference that places source
// nowhere: an origin that is no number, cells not of a positive finite
// width or of a finite height other than 0 (negative: rows run northwards),
// or, in degrees, cell centres beyond a pole or beyond maxLongitude.
// Throws bil::Error.
void checkPlace(const QString &path, const GridSource &source);

// Reads the wanted cells of source into grid, made for it by gridFor,
// telling callbacks.warn, naming path, of the heights read as missing.
void readInto(Grid &grid, const QString &path, const GridSource &source, const CellRegion &wanted,
              Steps &steps, const LoadCallbacks &callbacks);

// Room for the samples of source, not yet read; refuses sizes of no use, or
// more than callbacks.capacity or memory holds.
Grid gridFor(const GridSource &source, const LoadCallbacks &callbacks);

// Reads the cells of source that callbacks.wanted asks for into a grid of
// its own, named path, made by gridFor.
Grid readGrid(const QString &path, const GridSource &source, const LoadCallbacks &callbacks);

// The grid of path, or nullopt when the layout question was cancelled. A grid whose memory cannot
// be had is refused before a sample is read. Throws bil::Error naming the file when it cannot be
// read.
std::optional<Grid> loadGrid(const QString &path, const LoadCallbacks &callbacks);

} // namespace bil
