/*
 * Runs the batch dialog on an emptied document and keeps the settings it ends with. The dialog is
 * given callbacks that open the de-click, filter and encoder dialogs, each passing its result back
 * through a reference and returning true on OK. Once the batch dialog closes, its settings go into
 * the application's Batch options and are saved.
 */
#include "app/BatchOpenCommand.h"

#include "app/ApplicationSettings.h"
#include "app/batch/CBatchDlg.h"
#include "app/dialogs/CBlockDlg.h"
#include "app/dialogs/CCompressDlg.h"
#include "app/dialogs/CFilterDlg.h"
#include "document/BlockScanRequest.h"
#include "document/CPellar3Doc.h"
#include "document/PublishedFormat.h"

void RunBatchOpen(CPellar3Doc &doc, ApplicationSettings &settings, wxWindow *parent) {
    if (!doc.QuerySaveModified())
        return;
    doc.DeleteContents();
    // The rate the document published for the last recording it opened: clearing keeps it.
    const int rate = published_format::GetSampleRate();
    ProcessingOptions &batch = settings.options.Batch;
    {
        // A published rate of 0 or less gives way to the default; 48000 would be passed on as it
        // is.
        CBatchDlg dialog(parent, &doc, &settings.options.Encoders, &batch,
                         rate > 0 ? rate : published_format::DefaultSampleRate);
        CBatchDlg::Configurers configure;
        configure.declick = [](wxWindow *owner, ZoDidokOptions &options) {
            BlockScanRequest request;
            request.batchMode = 1;
            request.caption = L"Set De-Click Options";
            request.message = L"Set De-Click parameters for Batch File Operations";
            // The block dialog gets a copy in the request, so the caller's options change only
            // after OK.
            request.settings = options;
            CBlockDlg block(request, owner);
            if (block.ShowModal() != wxID_OK)
                return false;
            options = block.GetRequest().settings;
            return true;
        };
        // Capturing by reference works because the dialog ends with this block, while settings and
        // doc belong to the caller.
        configure.filter = [&settings, &doc](wxWindow *owner, FilterOptions &options) {
            CFilterDlg filters(owner, settings.options.Filters, &doc, true, options);
            if (filters.ShowModal() != wxID_OK)
                return false;
            options = filters.settings;
            return true;
        };
        configure.encoder = [&settings](wxWindow *owner, OutputOptions &output) {
            CCompressDlg compress(settings.options.Encoders, settings.options.MruEncoderParameters, output,
                                  owner);
            if (compress.ShowModal() != wxID_OK)
                return false;
            output = compress.GetOutput();
            return true;
        };
        dialog.SetConfigurers(std::move(configure));
        dialog.ShowModal();
        // The copy is made whatever ShowModal returned, and inside the block because the dialog is
        // gone after it.
        batch = dialog.GetSettings();
    }
    batch.Save(false);
}
