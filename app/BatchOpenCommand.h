#pragma once
// "Batch Open...": the batch dialog over the application's "Batch" settings, run on the one document.
class CPellar3Doc;
class wxWindow;
struct ApplicationSettings;

void RunBatchOpen(CPellar3Doc &doc, ApplicationSettings &settings, wxWindow *parent);
