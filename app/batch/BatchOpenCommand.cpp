/*
 * Runs the batch dialog over an emptied document, then keeps and saves the settings it ends with.
 */
#include "app/batch/BatchOpenCommand.h"

#include "app/ApplicationSettings.h"
#include "app/batch/CBatchDlg.h"
#include "document/CPellar3Doc.h"

void RunBatchOpen(CPellar3Doc &doc, ApplicationSettings &settings, wxWindow *parent) {
    if (!doc.QuerySaveModified())
        return;
    doc.DeleteContents();
    const int rate = static_cast<int>(doc.GetReader().GetFormat().sampleRate);
    ProcessingOptions &batch = settings.options.Batch;
    {
        CBatchDlg dialog(parent, &doc, &settings.options.Encoders, &batch, rate > 0 ? rate : 44100);
        dialog.ShowModal();
        // The dialog edits a copy, so its settings are fetched before it is destroyed, whatever
        // way it was closed.
        batch = dialog.GetSettings();
    }
    batch.Save(false);
}
