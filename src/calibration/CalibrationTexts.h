#pragma once
#include "common/Tri.h"

// Labels and messages of the calibration page (and of `kvtt calibrate`).
namespace kvtt::CalibrationText {

// Labels.
inline constexpr Tri VoltageTemperatureGroup{"电压温度校准", "電壓溫度校準", "Voltage temperature calibration"};
inline constexpr Tri CurrentGroup{"电流校准", "電流校準", "Current calibration"};
inline constexpr Tri ActualCurrent{"实际电流", "實際電流", "Actual current"};
inline constexpr Tri CalibrateButton{"校准", "校準", "Calibration"};
inline constexpr Tri IdleButton{"静态电流校准", "靜態電流校準", "IDLE current"};
inline constexpr Tri ChargeButton{"充电电流校准", "充電電流校準", "CHG current"};
inline constexpr Tri DischargeButton{"放电电流校准", "放電電流校準", "DSG current"};
// The same in every language.
inline constexpr const char* MilliampUnit = "mA";
// Accessible names of a row's two fields: the row label followed by one of these.
inline constexpr Tri LiveSuffix{"实时值", "實時值", "live value"};
inline constexpr Tri TargetSuffix{"目标值", "目標值", "target"};

// Refusals of the current buttons (caption ErrorCaption, error icon).
inline constexpr Tri ErrorCaption{"错误", "錯誤", "ERROR"};
inline constexpr Tri ZeroCurrent{"不能使用0电流校准", "不能使用0電流校準", "0 current calibration must not be used"};
inline constexpr Tri Discharging{"正在放电中，不能校准充电电流！", "正在放電中，不能校準充電電流！",
                                 "The charging current cannot be calibrated in the discharge!"};
inline constexpr Tri Charging{"正在充电中，不能校准放电电流！", "正在充電中，不能校準放電電流！",
                              "The discharge current cannot be calibrated while charging!"};

// An entry field that does not hold what it takes (caption "Error", error icon): %1 the
// field's label, %2 the largest value.
inline constexpr Tri NotAWholeNumber{"%1：请输入0到%2之间的整数。", "%1：請輸入0到%2之間的整數。",
                                     "%1: please enter a whole number from 0 to %2."};
// A temperature entry beyond what the board's register can carry: %1 the field's label.
inline constexpr Tri TemperatureOutOfRange{"%1：请输入-273.1到6280.4之间的温度。", "%1：請輸入-273.1到6280.4之間的溫度。",
                                           "%1: please enter a temperature from -273.1 to 6280.4."};

// Link problems (caption "Error", error icon).
inline constexpr Tri OpenFailed{"打开串口失败, 请重试!", "打開串口失敗, 請重試!",
                                "Failed to open serial port. Please try again!"};
inline constexpr Tri SetupFailed{"与BMS通讯失败，无法进入设置模式!", "與BMS通訊失敗，無法進入設定模式!",
                                 "Failed to communicate with BMS, unable to enter setup mode!"};

// Results (caption "Prompt" in every language, information icon).
inline constexpr Tri Successful{"校准成功!", "校準成功!", "Calibration successful!"};
inline constexpr Tri AllZero{"所有数值都为0，校准无效!", "所有數值都為0，校準無效!",
                             "All values are 0, calibration is invalid!"};
inline constexpr Tri VoltageFailed{"校准电压失败!", "校準電壓失敗!", "Calibration voltage failure!"};
inline constexpr Tri TemperatureFailed{"校准温度失败!", "校準溫度失敗!", "Calibration temperature failed!"};
inline constexpr Tri IdleCurrentFailed{"校准静态电流失败!", "校準靜態電流失敗!", "Calibration idle current failed"};
inline constexpr Tri ChargeCurrentFailed{"校准充电电流失败!", "校準充電電流失敗!", "Calibration charging current failed"};
inline constexpr Tri DischargeCurrentFailed{"校准放电电流失败!", "校準放電電流失敗!",
                                            "Calibration discharging current failed"};
inline constexpr Tri UnknownError{"Unkown error occured!", "Unkown error occured!", "Unkown error occured!"};

// How the user leaves setup mode from the window: the factory tab's exit button.
inline constexpr Tri ExitHint{"“其他功能”页的“退出模式”", "「其他功能」頁的「退出模式」", "ExitMode on the \"Other functions\" tab"};

} // namespace kvtt::CalibrationText
