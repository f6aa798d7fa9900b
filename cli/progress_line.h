#pragma once
// The upload progress on the console, made from the card session's numbers.
#include "transfer/operator_port.h"

#include <QString>

// The percentage sent, rounded as the window rounds it.
int ProgressPercent(const UploadProgress& progress);

// "cut.txt [##########----------] 50%": the bar redrawn on a terminal.
QString ProgressBar(const UploadProgress& progress);
// "cut.txt 50%": one line of a log.
QString ProgressLine(const UploadProgress& progress);
