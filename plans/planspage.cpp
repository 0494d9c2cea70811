/*
 * Sends the plan page's commands to the device and brings the replies back into its widgets. The
 * buttons post through the session under a request code; answers arrive in afterPlanAdded and
 * applyPlanList, the second of which tells by the code what to do with the list. The plan selector
 * is the shared state: its current item holds the plan object that the commands read. setSession
 * must run before a button is used, since the slots take the session without a check.
 */
#include "plans/planspage.h"

#include "deviceapi/devicesession.h"
#include "deviceapi/listreply.h"
#include "deviceapi/logging.h"
#include "deviceapi/qhttp.h"
#include "deviceapi/requestcodes.h"
#include "plans/calendardialog.h"
#include "widgets/prompts.h"

#include <QFileInfo>

namespace
{

// Dates go out without leading zeros, so 2024-09-01 is sent as 2024-9-1; the device's own dates
// are read with yyyy-MM-dd.
const char *dateFormat = "yyyy-M-d";
const QString calendarFile = QStringLiteral("校历.txt");

int planId(const QJsonObject &plan)
{
    return numberOf(plan.value("id"));
}

void refusedInC(QWidget *parent, const QString &text)
{
    Prompts::information(parent, QStringLiteral("C"), text);
}

} // namespace

PlansPage::PlansPage(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    ui.widget_add_plant->hide();
    ui.lineEdit_add_plant->setEnabled(true);
}

void PlansPage::setSession(DeviceSession *s)
{
    showNoPlans(ui.comboBox_plant_1, false); // the previous device's plans
    plan_index = 0;
    session = s;
    if (calendar_dialog)
        calendar_dialog->setSession(s);
    connect(session, &DeviceSession::plansChanged, this,
            [this] { fillPlanSelector(ui.comboBox_plant_1, session->planList(), planIcons); });
}

QJsonObject PlansPage::selectedPlan() const
{
    return ui.comboBox_plant_1->currentData().toJsonObject();
}

void PlansPage::on_pushButton_getfangan_clicked()
{
    session->request()->postV1(session->url("user/list_plant"), RequestCode::PlanList);
}

void PlansPage::on_pushButton_23_clicked()
{
    ui.widget_add_plant->show();
}

void PlansPage::on_pushButton_add_plantname_clicked()
{
    const QByteArray name = ui.lineEdit_add_plant->text().trimmed().toUtf8();
    // The length counts UTF-8 bytes: a single ASCII letter is ignored without a message, while one
    // Chinese character takes three bytes and passes.
    if (name.size() <= 1)
        return;
    session->request()->postPlatName(session->url("user/add_plant"), RequestCode::AddPlan, name);
    ui.widget_add_plant->hide();
}

void PlansPage::afterPlanAdded(const QJsonObject &o, int)
{
    Prompts::information(this, QStringLiteral("返回信息"), o.value("info").toString());
    on_pushButton_getfangan_clicked();
}

void PlansPage::on_pushButton_24_clicked()
{
    const QJsonObject plan = selectedPlan();
    qCDebug(lcDevice) << "===============:" << plan;
    if (planId(plan) < 2) {
        Prompts::information(this, QStringLiteral("返回信息"), QStringLiteral("默认信息不能删除"));
        return;
    }
    session->request()->postNamedField(session->url("user/del_plant"), RequestCode::DeletePlan,
                                       "id", QByteArray::number(planId(plan)));
}

// Also runs when a filled selector is cleared, with index -1 and an empty plan object, and once
// more when the first plan goes in.
void PlansPage::on_comboBox_plant_1_currentIndexChanged(int)
{
    const QJsonObject plan = selectedPlan();
    Ui::PlansPage &p = ui;
    p.dateEdit_enable->setDate(QDate::fromString(plan.value("startdate").toString(), "yyyy-MM-dd"));
    p.dateEdit_disable->setDate(QDate::fromString(plan.value("enddate").toString(), "yyyy-MM-dd"));
    p.lineEdit_change_plantname->setText(plan.value("name").toString());
    p.comboBox_plant_statu->setCurrentIndex(numberOf(plan.value("status")) == 0 ? 0 : 1);
}

void PlansPage::on_pushButton_33_clicked()
{
    // Kept because the selector may be refilled before the reply is dealt with; applyPlanList goes
    // back to this row.
    plan_index = ui.comboBox_plant_1->currentIndex();
    const QJsonObject plan = selectedPlan();
    const QString name = ui.lineEdit_change_plantname->text().trimmed();
    // Unlike a new plan's name, this one is counted in UTF-16 units, so one common Chinese
    // character is too short.
    if (planId(plan) < 2 || name.size() < 2) {
        refusedInC(this, QStringLiteral("修改名字信息错误【默认方案的名字不能修改】"));
        return;
    }
    session->request()->postPlatIdName(session->url("user/edit_plantname"), RequestCode::RenamePlan,
                                       QByteArray::number(planId(plan)), name.toUtf8());
}

void PlansPage::on_pushButton_35_clicked()
{
    plan_index = ui.comboBox_plant_1->currentIndex();
    const int id = planId(selectedPlan());
    const int s = ui.comboBox_plant_statu->currentIndex();
    // Id 0 may be enabled but not disabled; a status selector without a choice has index -1 and
    // ends in the refusal.
    if (id >= 0 && s == 1) {
        session->request()->postPlatId(session->url("user/enable_plant"), RequestCode::PlanStatus,
                                       QByteArray::number(id));
    } else if (id > 0 && s == 0) {
        session->request()->postPlatId(session->url("user/disable_plant"), RequestCode::PlanStatus,
                                       QByteArray::number(id));
    } else {
        refusedInC(this, QStringLiteral("状态数据错误"));
    }
}

void PlansPage::on_pushButton_34_clicked()
{
    plan_index = ui.comboBox_plant_1->currentIndex();
    const QDate start = ui.dateEdit_enable->date();
    const QDate end = ui.dateEdit_disable->date();
    // Equal dates are refused too, so the end must be at least one day after the start.
    if (!(start < end)) {
        Prompts::information(this, QStringLiteral("提示"),
                             QStringLiteral("方案的开始日期 应 小于 方案的结束日期"));
        return;
    }
    session->request()->postPlatDates(session->url("user/edit_plantdate"), RequestCode::PlanDates,
                                      QByteArray::number(planId(selectedPlan())),
                                      start.toString(dateFormat).toUtf8(),
                                      end.toString(dateFormat).toUtf8());
}

void PlansPage::applyPlanList(const QJsonObject &o, int code)
{
    const QJsonArray list = o.value("list").toArray();
    // An empty answer to a plain listing leaves the old plans in place; after another command,
    // such as a deletion, an empty list is taken over.
    if (code == RequestCode::PlanList && list.isEmpty())
        return;
    session->setPlans(list);
    // After a deletion the saved row may belong to another plan, so it is not restored.
    if (code == RequestCode::DeletePlan)
        return;
    if (code != RequestCode::PlanList) {
        ui.comboBox_plant_1->setCurrentIndex(plan_index);
        Prompts::information(this, QStringLiteral("返回信息"), QStringLiteral("修改成功"));
    }
}

void PlansPage::on_pushButton_calendar_clicked()
{
    if (!calendar_dialog) {
        calendar_dialog = new CalendarDialog(window());
        // The lambda looks at fleetChoice when called, so setFleetChoice may come later; calling
        // an unset std::function would throw.
        calendar_dialog->setFleetChoice(
            [this] { return fleetChoice ? fleetChoice() : QList<FleetHost>(); });
        // The compiled plans show in the plan list (and the week view) as any other plans.
        connect(calendar_dialog, &CalendarDialog::applied, this,
                &PlansPage::on_pushButton_getfangan_clicked);
        // The working folder's calendar, as the operator keeps it beside the settings files.
        if (QFileInfo::exists(calendarFile))
            calendar_dialog->openFile(calendarFile);
    }
    // Given on each opening, since setSession can pass the session on only once the dialog exists.
    calendar_dialog->setSession(session);
    calendar_dialog->show();
    calendar_dialog->raise();
}
