// The two flags of the program's saving state, kept by the save manager.
#pragma once

class APSaveFlags {
  public:
    bool isNeedSave() const { return needSave_; }
    void setIsNeedSave(bool value) { needSave_ = value; }
    bool isEnableSaveMenu() const { return enableSaveMenu_; }
    void setIsEnableSaveMenu(bool value) { enableSaveMenu_ = value; }

  private:
    bool needSave_ = false;
    bool enableSaveMenu_ = false;
};
