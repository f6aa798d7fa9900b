#include "transfer/upload_body.h"

#include "common/text_line_reader.h"
#include "transfer/cut_line_check.h"

CutFileSurvey SurveyCutFile(const QString& path) {
    CutFileSurvey survey;
    TextLineReader reader(path);
    while (!reader.AtEnd()) {
        const Bytes line = reader.ReadTextLine();
        survey.BodySize += line.size() + 2;
        if (!survey.FailingLine && !CutLineFaults(line).isEmpty())
            survey.FailingLine = line;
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
