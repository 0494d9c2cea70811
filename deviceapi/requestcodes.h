#pragma once

// The code that travels with every device request and comes back with its reply.
namespace RequestCode
{
enum : int {
    Dropped = 0,
    FileList = 1,        // user/listfile, with a confirmation
    Upload = 2,          // user/uploadfile
    FileListSilent = 4,  // user/listfile
    DeleteFile = 5,      // user/deletefile
    PlanList = 6,        // user/list_plant
    AddPlan = 7,         // user/add_plant
    DeletePlan = 8,      // user/del_plant
    RenamePlan = 9,      // user/edit_plantname
    PlanStatus = 10,     // user/enable_plant, user/disable_plant
    PlanDates = 11,      // user/edit_plantdate
    PickerFileList = 12, // user/listfile, for the task file picker
    AddTask = 13,        // user/add_task
    PlanTasks = 14,      // user/list_task
    AllTasks = 15,       // user/list_alltask and user/del_task
    EditTask = 16,       // user/edit_task
    MixerRead = 17,      // user/get_amixer
    MixerSet = 18,       // user/set_amixer
    SaveSetting = 19,    // user/save_*
    Config = 20,         // user/get_config and user/set_Time
    ZoneOutputs = 21,    // user/save_fenqu6
    StartTask = 22,      // user/start_task
    StopTask = 23,       // user/stop_task
    AlarmTask = 24,      // user/save_waringid
    FirmwareList = 25,   // the update service's firmware list
    FirmwareUpdate = 26, // user/update_self
    Last = FirmwareUpdate
};
} // namespace RequestCode
