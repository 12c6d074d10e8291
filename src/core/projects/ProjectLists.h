#pragma once

// What the project and integration pages compute without drawing anything:
// paging arithmetic, the texts derived from record fields, row colours and
// the checks of the add-project fields.

#include <QString>
#include <optional>

namespace projects {

// Rows per page of the project list and of the integration lists.
constexpr int ProjectPageSize = 30;
constexpr int IntegrationPageSize = 20;

// Pages needed for `total` rows, `pageSize` to a page; 0 when there are none.
int pageCount(qint64 total, int pageSize);

// Which paging links can be used on `page` of `pages`.
struct PagingLinks {
    bool first = false; // "首页" and "上一页"
    bool last = false;  // "下一页" and "尾页"
};
PagingLinks pagingLinks(int page, int pages);

// The page a request should ask for: within 1..pages (1 when there are none).
int clampPage(int page, int pages);

// A page asked for lies past the last one the reply reports (the list has
// shrunk since the page was chosen); the page to ask for instead, or 0 when
// the reply is to be shown as it is.
int pageToRetry(int asked, qint64 total, int rowsReturned, int pageSize);

// "已收藏" for "1", "未收藏" for anything else.
QString collectedText(const QString &isCollect);
// Whether the field reads as the number 1.
bool isCollected(const QString &isCollect);
// "否" for "0", "是" for anything else.
QString yesNoText(const QString &flag);
// "未加入" for "0", "已加入" for anything else.
QString joinedText(const QString &isAdd);

extern const QString CollectedText; // "已收藏"
extern const QString JoinedText;    // "已加入"

// How a project row is drawn: red wins over blue.
enum class RowColour { Plain, Collected, NotNormal };
RowColour projectRowColour(const QString &collected, const QString &state);

// The add-project fields that are checked on leaving them.
enum class AddProjectField { Name, Address, UseCount, Price, Content, ReceivingNumbers };

// Longest project name and address the service keeps; a longer one is
// refused by the field's check.
constexpr int MaxProjectName = 50;
constexpr int MaxProjectAddress = 255;

// The outcome of checking a field: valid, or invalid with a message to show
// (an empty message: invalid without a word, as for the price).
struct FieldCheck {
    bool valid = true;
    QString message;
};
// `text` for the edits and memos, `value` for the number and the price.
FieldCheck checkAddProjectField(AddProjectField field, const QString &text, double value = 0);

// The receiving numbers typed one a line, as the service lists them: the
// non-empty lines, trimmed, separated by ",".
QString receivingNumbers(const QString &lines);

} // namespace projects
