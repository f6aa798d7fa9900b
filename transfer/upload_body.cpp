#include "transfer/upload_body.h"

#include "common/text_line_reader.h"
#include "transfer/cut_line_check.h"

CutFileSurvey SurveyCutFile(const QString& path, qsizetype failingLinesWanted) {
    CutFileSurvey survey;
    TextLineReader reader(path);
    for (int64_t number = 1; !reader.AtEnd(); ++number) {
        const Bytes line = reader.ReadTextLine();
        survey.BodySize += line.size() + 2;
        if (survey.FailingLines.size() < failingLinesWanted && !CutLineFaults(line).isEmpty())
            survey.FailingLines.append({number, line});
    }
    return survey;
}

int64_t UploadBodySize(const QString& path) {
    int64_t size = 0;
    TextLineReader reader(path);
    while (!reader.AtEnd())
        size += reader.ReadTextLine().size() + 2;
    return size;
}
