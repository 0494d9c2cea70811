// The device's plans: list, add, delete, rename, status and dates.
#include "app/mainwindow.h"

#include "app/logging.h"
#include "app/prompts.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "plans/planspage.h"
#include "plans/taskspage.h"

#include <QJsonDocument>

namespace
{

// Sends dates without leading zeros: 5 March 2024 goes out as "2024-3-5", while the plan's own
// dates are read as "2024-03-05".
const char *dateFormat = "yyyy-M-d";

// A missing or non-numeric id reads as 0, which the checks for deleting and renaming refuse.
int planId(const QJsonObject &plan)
{
    return plan.value("id").toInt();
}

QIcon statusIcon(const QJsonObject &plan)
{
    return QIcon(plan.value("status").toInt() == 1 ? QStringLiteral(":/shengxiaoplant.png")
                                                   : QStringLiteral(":/shixiaoplant.png"));
}

void refusedInC(QWidget *parent, const QString &text)
{
    Prompts::information(parent, QStringLiteral("C"), text);
}

} // namespace

QJsonObject MainWindow::selectedPlan() const
{
    // An empty selector has no current data, which turns into an empty object, so planId() gives
    // 0.
    return plansUi().comboBox_plant_1->currentData().toJsonObject();
}

void MainWindow::on_pushButton_getfangan_clicked()
{
    request()->postV1(deviceUrl("user/list_plant"), RequestCode::PlanList);
}

void MainWindow::on_pushButton_23_clicked()
{
    plansUi().widget_add_plant->show();
}

void MainWindow::on_pushButton_add_plantname_clicked()
{
    // The length is counted in UTF-8 bytes: one Latin letter is refused, while one Chinese
    // character, three bytes long, passes.
    const QByteArray name = plansUi().lineEdit_add_plant->text().trimmed().toUtf8();
    if (name.size() <= 1)
        return;
    request()->postPlatName(deviceUrl("user/add_plant"), RequestCode::AddPlan, name);
    plansUi().widget_add_plant->hide();
}

void MainWindow::afterPlanAdded(const QJsonObject &o, int)
{
    // Only the message is taken from this reply. The list is requested again so that the selectors
    // get the new plan.
    Prompts::information(this, QStringLiteral("返回信息"), o.value("info").toString());
    on_pushButton_getfangan_clicked();
}

void MainWindow::on_pushButton_24_clicked()
{
    const QJsonObject plan = selectedPlan();
    qCDebug(lcDevice) << "===============:" << plan;
    // Ids below 2 cover both the default plan, which must stay, and the 0 of an empty selector.
    if (planId(plan) < 2) {
        Prompts::information(this, QStringLiteral("返回信息"), QStringLiteral("默认信息不能删除"));
        return;
    }
    request()->postNamedField(deviceUrl("user/del_plant"), RequestCode::DeletePlan, "id",
                              QByteArray::number(planId(plan)));
}

void MainWindow::on_comboBox_plant_1_currentIndexChanged(int)
{
    const QJsonObject plan = selectedPlan();
    Ui::PlansPage &p = plansUi();
    // A date that does not parse is invalid, and setDate() ignores it, so the editor keeps its
    // former date.
    p.dateEdit_enable->setDate(QDate::fromString(plan.value("startdate").toString(), "yyyy-MM-dd"));
    p.dateEdit_disable->setDate(QDate::fromString(plan.value("enddate").toString(), "yyyy-MM-dd"));
    p.lineEdit_change_plantname->setText(plan.value("name").toString());
    // A missing status counts as 0. Each non-zero status selects entry 1.
    p.comboBox_plant_statu->setCurrentIndex(plan.value("status").toInt() == 0 ? 0 : 1);
}

void MainWindow::on_pushButton_33_clicked()
{
    // Remembered for applyPlanList(), which empties the selector and then needs to find this plan
    // again.
    plan_index = plansUi().comboBox_plant_1->currentIndex();
    const QJsonObject plan = selectedPlan();
    const QString name = plansUi().lineEdit_change_plantname->text().trimmed();
    // The length here is in UTF-16 units, so a single Chinese character is refused, unlike when a
    // plan is added.
    if (planId(plan) < 2 || name.size() < 2) {
        refusedInC(this, QStringLiteral("修改名字信息错误【默认方案的名字不能修改】"));
        return;
    }
    request()->postPlatIdName(deviceUrl("user/edit_plantname"), RequestCode::RenamePlan,
                              QByteArray::number(planId(plan)), name.toUtf8());
}

void MainWindow::on_pushButton_35_clicked()
{
    plan_index = plansUi().comboBox_plant_1->currentIndex();
    const int id = planId(selectedPlan());
    const int s = plansUi().comboBox_plant_statu->currentIndex();
    // Id 0 can be enabled but not disabled. Status 0 with id 0, or no status chosen at all, ends
    // in the refusal.
    if (id >= 0 && s == 1) {
        request()->postPlatId(deviceUrl("user/enable_plant"), RequestCode::PlanStatus,
                              QByteArray::number(id));
    } else if (id > 0 && s == 0) {
        request()->postPlatId(deviceUrl("user/disable_plant"), RequestCode::PlanStatus,
                              QByteArray::number(id));
    } else {
        refusedInC(this, QStringLiteral("状态数据错误"));
    }
}

void MainWindow::on_pushButton_34_clicked()
{
    plan_index = plansUi().comboBox_plant_1->currentIndex();
    const QDate start = plansUi().dateEdit_enable->date();
    const QDate end = plansUi().dateEdit_disable->date();
    // Equal dates are refused too: the end must be at least one day after the start.
    if (!(start < end)) {
        Prompts::information(this, QStringLiteral("提示"),
                             QStringLiteral("方案的开始日期 应 小于 方案的结束日期"));
        return;
    }
    request()->postPlatDates(deviceUrl("user/edit_plantdate"), RequestCode::PlanDates,
                             QByteArray::number(planId(selectedPlan())),
                             start.toString(dateFormat).toUtf8(),
                             end.toString(dateFormat).toUtf8());
}

// Gives the three selectors the same entries in the same order, each with its whole plan object as
// item data, which is what selectedPlan() reads back. It appends to the selectors, so the caller
// must clear them first.
void MainWindow::fillPlanSelectors(const QJsonArray &list)
{
    plan_map.clear();
    for (const QJsonValue &v : list) {
        const QJsonObject plan = v.toObject();
        plan_map.insert(planId(plan), plan);
        const QIcon icon = statusIcon(plan);
        const QString name = plan.value("name").toString();
        plansUi().comboBox_plant_1->addItem(icon, name, plan);
        tasksUi().comboBox_plant_2->addItem(icon, name, plan);
        tasksUi().comboBox_plant_3->addItem(icon, name, plan);
    }
}

void MainWindow::applyPlanList(const QJsonObject &o, int code)
{
    const QJsonArray list = o.value("list").toArray();
    // An empty answer to a plain list request leaves the selectors as they are. After a deletion
    // or an edit, an empty list does clear them.
    if (code == RequestCode::PlanList && list.isEmpty())
        return;
    plansUi().comboBox_plant_1->clear();
    tasksUi().comboBox_plant_2->clear();
    tasksUi().comboBox_plant_3->clear();
    if (code == RequestCode::PlanList)
        qCDebug(lcDevice) << QJsonDocument(o).toJson(QJsonDocument::Compact);
    if (!list.isEmpty())
        fillPlanSelectors(list);
    // Deleting does not record plan_index, so there is no selection to put back.
    if (code == RequestCode::DeletePlan)
        return;
    // What remains are replies to edits. Refilling leaves the selector on its first entry; if the
    // third plan was edited, plan_index is 2 and selects it again, provided the device kept the
    // order of the list.
    if (code != RequestCode::PlanList) {
        plansUi().comboBox_plant_1->setCurrentIndex(plan_index);
        Prompts::information(this, QStringLiteral("返回信息"), QStringLiteral("修改成功"));
    }
}
