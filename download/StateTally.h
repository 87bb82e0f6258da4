#pragma once
// How many items are being checked, could start or resume, or are transferring. Kept up to date
// one status change at a time: a list of thousands of items makes thousands of changes, and a
// count over every item for each of them grows with the square of the list.
#include "download/DownloadStatus.h"

class StateTally
{
public:
    // Whether Starting counts as transferring (on its way there) or as nothing.
    explicit StateTally(bool startingIsActive) : startingIsActive(startingIsActive) {}

    // An item went from one status to another; NoStatus stands for an item that was not counted
    // before, or is no longer counted.
    void Change(int from, int to)
    {
        Add(from, -1);
        Add(to, 1);
    }

    void Add(int status, int n)
    {
        switch (status) {
        case Initializing:
        case NotShown:
            checking += n;
            break;
        case Starting:
            active += startingIsActive ? n : 0;
            break;
        case Downloading:
            active += n;
            break;
        case Available:
        case Paused:
        case Interrupted:
        case DownloadError:
            ready += n;
            break;
        default:
            break;
        }
    }

    void Clear() { checking = ready = active = 0; }

    static constexpr int NoStatus = -1;
    int checking = 0;
    int ready = 0;
    int active = 0;

private:
    bool startingIsActive;
};
