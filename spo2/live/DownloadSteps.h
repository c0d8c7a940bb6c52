// The inner steps of the stored-data download, shared by its files: they reach the session's
// own members as a friend of the live view.
#pragma once

#include "spo2/live/DlgManager.h"

class DownloadSteps {
public:
    // The catalogue's user and segment by index, or null when the device named one the
    // catalogue does not hold.
    static StoredSegment* Segment(CDlgManager& view, int user, int segment);
    // The current record's length in samples; 0 when there is none.
    static int CurrentTotal(const CDlgManager& view);
    // Grows the catalogue to hold (user, segment), both from 0.
    static StoredSegment& EnsureSegment(CDlgManager& view, int user, int segment);
    // A catalogue of one user with one empty record.
    static void EnsureOneRecord(CDlgManager& view);

    // The catalogue is complete: the watchdog stops watching it and the main window is told.
    static void CatalogueDone(CDlgManager& view);
    // A catalogue reply arrived: the watchdog starts its wait again.
    static void CatalogueAlive(CDlgManager& view);

    // The record in hand is complete: WM_DOWNLOAD_DONE, and (100, 100) when `withEnd`.
    static void PostDone(CDlgManager& view, bool withEnd);
    static void PostProgress(CDlgManager& view, int position, int total);

    // New-protocol blocks.
    static void OnSeriesBlock(CDlgManager& view, int series);
    static void OnSegmentBlock(CDlgManager& view);
    static void OnVerification(CDlgManager& view);
    static void GoOnAfterVerification(CDlgManager& view, int series);
    // Asks again for the open gap of a series (fragment method, segment flag and series).
    static void ReRequest(CDlgManager& view, int series);
    static void ArmGapCheck(CDlgManager& view, int series);

    // Merges the new-protocol series into whole samples, padding a short one.
    static void MergeSeries(CDlgManager& view);
    // The run is over: the saved records' result goes to the main window.
    static void EndRun(CDlgManager& view);
    // The progress window goes; the download waits for nothing more.
    static void CloseProgress(CDlgManager& view);
    // Drops the record in hand and the rest of the choice; no end is reported.
    static void DropRun(CDlgManager& view);
};
